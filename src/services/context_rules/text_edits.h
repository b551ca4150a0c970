#pragma once
// Collected edits applied in one left-to-right sweep, and case-insensitive phrase fixes.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::context_rules {

// Replaces the bytes [start, end) of the text a rule read.
struct TextEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string replacement;
};

// A heard phrase (lowercase) and its correct spelling (capitals as they must appear).
struct PhrasePair {
  std::string_view heard;
  std::string_view correct;
};

// Edits sorted stably by start; an edit starting inside an already applied one is dropped.
std::string apply_text_edits(std::string_view text, std::vector<TextEdit> edits);

// Each pair in order, over the result of the previous one: whole-phrase matches ignoring ASCII
// case; a capital at the match start capitalises the correct phrase.
std::string apply_phrase_fixes(std::string_view text, std::span<const PhrasePair> pairs);

// Removes U+0020 (only) from both ends.
std::string_view trim_spaces(std::string_view text);
// Non-empty, and every character an ASCII digit or ".".
bool is_decimal_digits(std::string_view text);

}  // namespace ferrowhistle::context_rules
