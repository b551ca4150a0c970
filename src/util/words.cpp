/*
 * Breaks text into words and joins words with single spaces. split_words and the functions for the
 * first and last word go by white space, so punctuation and invalid bytes stay inside a word.
 * collect_words goes by alphanumeric characters instead and records where each word lies, in
 * bytes.
 */
#include "util/words.h"

#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::text {
namespace {

template <class Words>
std::string join_any(const Words& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(words[i]);
  }
  return out;
}

bool is_not_white_space(char32_t ch) { return !is_white_space(ch); }
bool joins_nothing(char32_t) { return false; }

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  // npos means that no word is open.
  std::size_t word_start = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    if (is_white_space(d.scalar)) {
      if (word_start != std::string_view::npos) {
        words.push_back(text.substr(word_start, pos - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = pos;
    }
    pos += d.length;
  }
  // A word that reaches the end of the text has no white space after it to close it.
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::string join_words(const std::vector<std::string_view>& words) { return join_any(words); }
std::string join_words(const std::vector<std::string>& words) { return join_any(words); }

std::string_view first_white_space_word(std::string_view text) {
  const std::string_view trimmed = trim_white_space_start(text);
  return trimmed.substr(0, utf8::skip_forward(trimmed, 0, is_not_white_space));
}

std::string_view last_white_space_word(std::string_view text) {
  // Trailing white space has to go first, or the backward scan would stop at once and give an
  // empty word.
  const std::string_view trimmed = trim_white_space_end(text);
  return trimmed.substr(utf8::skip_backward(trimmed, trimmed.size(), is_not_white_space));
}

// Characters accepted by joins may stand inside a word but neither start nor end it: with the
// apostrophe, "don't' x" gives "don't" (0 to 5) and "x" (7 to 8). joins has to refuse alphanumeric
// characters, because the backward scan drops whatever it accepts.
std::vector<TextWord> collect_words(std::string_view text, bool (*joins)(char32_t)) {
  if (joins == nullptr) joins = joins_nothing;
  std::vector<TextWord> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (!is_alphanumeric(c.ch)) {
      pos = c.end();
      continue;
    }
    const std::size_t run_end =
        utf8::skip_forward(text, pos, [&](char32_t ch) { return is_alphanumeric(ch) || joins(ch); });
    const std::size_t end = utf8::skip_backward(text, run_end, joins);
    const std::string_view word = text.substr(pos, end - pos);
    words.push_back(TextWord{.lower = lowercase_full(word), .text = word, .start = pos, .end = end});
    // Continues after the dropped joining characters, which cannot start a word anyway.
    pos = run_end;
  }
  return words;
}

}  // namespace ferrowhistle::text
