#pragma once
// Word lists written as markup: Dragon's XML custom word export and the program's own dictionary
// export (a JSON array of term objects).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/vocab_import/word_list_error.h"
#include "services/vocab_import/word_list_rows.h"

namespace ferrowhistle::vocab_import {

// A JSON array of term objects. The rows go through the same cleaning as every other format and
// their categories through the same check against the edition's categories.
std::expected<ParsedWordList, WordListError> parse_dictionary_export_json(std::string_view text,
                                                                          const std::vector<std::string>& categories);

// WordExport / Word name="written\\spoken" / RewriteText; rows numbered by word position.
std::expected<ParsedWordList, WordListError> parse_dragon_xml(std::string_view text);

void add_dragon_word(RowCollector& collector, std::uint64_t number, std::string_view name,
                     const std::optional<std::string>& rewrite);

}  // namespace ferrowhistle::vocab_import
