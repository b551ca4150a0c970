#pragma once
// Character classes and word forms shared by the repeat stripper and the hallucination filters.
// Inputs are valid UTF-8 (the public operations sanitize first); positions are byte offsets.
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::engine {

// Unicode White_Space.
bool is_whitespace(char32_t c);
// Unicode letters and decimal digits.
bool is_alphanumeric(char32_t c);

constexpr bool is_sentence_terminator(char c) { return c == '.' || c == '!' || c == '?'; }
constexpr bool is_word_trailing_punctuation(char c) {
  return c == '!' || c == '"' || c == '\'' || c == ',' || c == '.' || c == ':' || c == ';' ||
         c == '?';
}
constexpr bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the last character of `word` satisfies `test` (ASCII classes only: in valid UTF-8 an
// ASCII last byte is the whole last character).
template <class Test>
bool last_char_is(std::string_view word, Test test) {
  return !word.empty() && test(word.back());
}

std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);

// Maximal runs of non-whitespace characters, in order.
std::vector<std::string_view> split_words(std::string_view text);
std::string join_words(const std::vector<std::string_view>& words);
std::string join_words(const std::vector<std::string>& words);

// Unicode (root locale, context-aware) lowercase.
std::string unicode_lowercase(std::string_view text);
std::string ascii_lowercase(std::string_view text);

// Lowercased, then with word-trailing punctuation removed from its end; may be empty.
std::string normalize_word(std::string_view word);
// Only the ASCII letters and digits, letters lowercased; may be empty.
std::string alnum_word_key(std::string_view word);

// The text itself when it is valid UTF-8, otherwise with invalid bytes replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace ferrowhistle::engine
