#pragma once
// Whole-text replacements. Texts are UTF-8; an invalid byte is copied and never matched.
#include <string>
#include <string_view>

namespace ferrowhistle::text {

// Replaces every non-overlapping occurrence of `from` (not empty), left to right, in one sweep.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// New text with every occurrence of the character ch replaced by `replacement` (which may be empty).
std::string replace_char(std::string_view text, char32_t ch, std::string_view replacement);

// Same as replacing "  " by " " until no two spaces in a row are left: every run of U+0020
// becomes one space. Other white space is kept.
void collapse_space_runs(std::string& text);

}  // namespace ferrowhistle::text
