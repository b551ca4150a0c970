#pragma once
// Plain string operations shared by the clean-up passes and by a few other areas (voice-command
// phrases, domain vocabulary rules, word-list import). Texts are UTF-8; an invalid byte is read as
// U+FFFD and never makes an operation fail.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// The full case mapping of one character: one to three characters (e.g. U+00DF -> "SS").
struct CaseMapping {
  std::array<char32_t, 3> chars{};
  std::size_t size = 0;
};
CaseMapping upper_mapping(char32_t ch);
CaseMapping lower_mapping(char32_t ch);

// New text with every occurrence of `ch` replaced by `replacement` (which may be empty).
std::string replace_char(std::string_view text, char32_t ch, std::string_view replacement);

// Copy with A-Z mapped to a-z; every other byte unchanged.
std::string ascii_lowercase(std::string_view text);

// Appends the characters of one character's case mapping to `target` as UTF-8.
void push_mapped_chars(std::string& target, const CaseMapping& mapping);

// The characters of the text, each replaced by its full lowercase mapping, with U+03C2 (final
// sigma) folded to U+03C3, for case-insensitive comparison.
std::u32string fold_case_chars(std::string_view text);

}  // namespace ferrowhistle::cleanup
