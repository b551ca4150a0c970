#pragma once
// Case mapping: ASCII letters only, or Unicode's full mappings (root locale), for whole texts and
// for single characters. Texts are UTF-8.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ferrowhistle::text {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// Copy with A-Z mapped to a-z; every other byte unchanged.
std::string ascii_lowercase(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);
bool ascii_istarts_with(std::string_view text, std::string_view prefix);
bool ascii_iends_with(std::string_view text, std::string_view suffix);

// Full mappings of the whole text, read in context: lowercasing applies the final-sigma rule
// (a capital sigma ending a word becomes U+03C2). The result may differ in byte length from the
// input (U+0130 grows, the Kelvin sign shrinks). Each invalid byte reads as U+FFFD.
std::string lowercase_full(std::string_view text);
std::string uppercase_full(std::string_view text);

// Each character replaced by its own full mapping, without context (a capital sigma always
// becomes U+03C3); invalid bytes are copied unchanged.
std::string lowercase_each_char(std::string_view text);
std::string uppercase_each_char(std::string_view text);

// The full case mapping of one character: one to three characters (e.g. U+00DF -> "SS").
struct CaseMapping {
  std::array<char32_t, 3> chars{};
  std::size_t size = 0;
};
CaseMapping upper_mapping(char32_t ch);
CaseMapping lower_mapping(char32_t ch);
// Appends the characters of one character's case mapping to target as UTF-8.
void push_mapped_chars(std::string& target, const CaseMapping& mapping);

// The characters of the text, each replaced by its full lowercase mapping, with U+03C2 (final
// sigma) folded to U+03C3, for case-insensitive comparison. Invalid bytes read as U+FFFD.
std::u32string fold_case_chars(std::string_view text);

}  // namespace ferrowhistle::text
