/*
 * Cuts text into sentence slices and turns text into word lists that can be compared. The slices
 * are views into the caller's text, which must outlive them, while the word lists own their
 * strings.
 */
#include "services/recognition_filters/sentences.h"

#include "services/recognition_filters/word_forms.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::recognition_filters {

namespace {

constexpr bool is_sentence_closer(char c) {
  // Holds the terminators too, so "?!" or "..." closes one sentence and not several.
  return c == '!' || c == '"' || c == '\'' || c == ')' || c == '.' || c == '?';
}

bool ends_sentence(std::string_view text, std::size_t pos) {
  const char c = text[pos];
  if (c == '!' || c == '?') return true;
  if (c != '.') return false;
  const bool digit_before = pos > 0 && text::is_ascii_digit(text[pos - 1]);
  const bool digit_after = pos + 1 < text.size() && text::is_ascii_digit(text[pos + 1]);
  // "3.5" does not end a sentence, but "in 2020. Then" does, as no digit follows the point.
  return !(digit_before && digit_after);
}

}  // namespace

std::vector<std::string_view> split_sentences(std::string_view text) {
  std::vector<std::string_view> sentences;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!ends_sentence(text, pos)) {
      // Moves by whole characters, so a multi-byte one is not entered in the middle.
      pos += utf8::decode(text, pos).length;
      continue;
    }
    std::size_t end = pos + 1;
    while (end < text.size() && is_sentence_closer(text[end])) ++end;
    // Whitespace goes to the sentence before it. It is decoded, so non-ASCII spaces count as well.
    while (end < text.size()) {
      const utf8::Decoded d = utf8::decode(text, end);
      if (!text::is_white_space(d.scalar)) break;
      end += d.length;
    }
    sentences.push_back(text.substr(start, end - start));
    start = pos = end;
  }
  // Text ending in a terminator leaves no rest, so no empty slice is added; empty text gives an
  // empty list.
  if (start < text.size()) sentences.push_back(text.substr(start));
  return sentences;
}

std::vector<std::string> key_list(std::string_view text) {
  std::vector<std::string> keys;
  for (std::string_view word : text::split_words(text)) {
    std::string key = alnum_word_key(word);
    // A lone dash has no key; dropping it lets sentences match with or without it.
    if (!key.empty()) keys.push_back(std::move(key));
  }
  return keys;
}

std::vector<std::string> normalized_words(std::string_view text) {
  std::vector<std::string> words;
  // Unlike key_list, the result lines up index by index with the words of the text.
  for (std::string_view word : text::split_words(text)) words.push_back(normalize_word(word));
  return words;
}

}  // namespace ferrowhistle::recognition_filters
