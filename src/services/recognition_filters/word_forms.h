#pragma once
// Word forms shared by the repeat stripper and the hallucination filters: sentence ends, the
// punctuation a word may carry, and the keys words are compared by. Inputs are valid UTF-8 (the
// public operations sanitize first).
#include <string>
#include <string_view>

namespace ferrowhistle::recognition_filters {

constexpr bool is_sentence_terminator(char c) { return c == '.' || c == '!' || c == '?'; }
constexpr bool is_word_trailing_punctuation(char c) {
  return c == '!' || c == '"' || c == '\'' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
}

// Whether the last character of `word` satisfies `test` (ASCII classes only: in valid UTF-8 an
// ASCII last byte is the whole last character).
template <class Test>
bool last_char_is(std::string_view word, Test test) {
  return !word.empty() && test(word.back());
}

// Lowercased (full Unicode mapping, in context), then with word-trailing punctuation removed from
// its end; may be empty.
std::string normalize_word(std::string_view word);
// Only the ASCII letters and digits, letters lowercased; may be empty.
std::string alnum_word_key(std::string_view word);

}  // namespace ferrowhistle::recognition_filters
