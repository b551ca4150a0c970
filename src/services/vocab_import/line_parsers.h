#pragma once
// Word lists read line by line: plain lists (one term per line, "term = misrecognitions", "#"
// comments) and Dragon word lists ("written\spoken"), with the splitters they share with the
// other formats.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/vocab_import/word_list_rows.h"

namespace ferrowhistle::vocab_import {

// Cut at every ",", ";" and "|", each piece trimmed, empty pieces dropped.
std::vector<std::string> split_alternatives(std::string_view text);
// The same pieces as views of text, one at a time.
void for_each_alternative(std::string_view text, const std::function<void(std::string_view)>& take);

// Split at the first "\\" pair when there is one, else at the first backslash; the whole text is
// written (and there is no spoken form) without any backslash.
struct WrittenSpoken {
  std::string_view written;
  std::optional<std::string_view> spoken;
};
WrittenSpoken split_written_spoken(std::string_view text);

// Split at the first "=" with ASCII white space directly before or after it, so that "IV =
// intravenous" splits while "E=mc2" stays whole.
std::optional<std::pair<std::string_view, std::string_view>> split_term_equals(std::string_view text);

// Format "word_list", or "dragon_list" when the list starts with "@version" or has a backslash line.
ParsedWordList parse_plain_word_list(std::string_view text);

}  // namespace ferrowhistle::vocab_import
