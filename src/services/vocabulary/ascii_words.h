#pragma once
// The "words" of a term or phrase as the word lists see them: maximal runs of ASCII letters;
// every other byte (non-ASCII letters included) separates words.
#include <string>
#include <string_view>

namespace ferrowhistle::vocabulary {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A-Z to a-z; every other byte unchanged.
std::string ascii_lowercase(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Calls fn(std::string_view run) for each run of ASCII letters of text, as written (not lowercased).
template <class Fn>
void for_each_ascii_word(std::string_view text, Fn&& fn) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !is_ascii_letter(text[i])) ++i;
    const std::size_t begin = i;
    while (i < text.size() && is_ascii_letter(text[i])) ++i;
    if (i > begin) fn(text.substr(begin, i - begin));
  }
}

}  // namespace ferrowhistle::vocabulary
