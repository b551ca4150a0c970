/*
 * Turns phrases and takes into the forms in which they are compared or stored. word_runs cuts text
 * into words by a keep test and a character map; phrase_words and is_builtin_phrase each give it
 * their own pair, which is why they treat U+2019 differently.
 */
#include "services/voice_commands/phrase.h"

#include <algorithm>

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::voice_commands {
namespace {

using text::ascii_lower;
using text::is_alphabetic;
using text::is_numeric;
using text::join_words;
using text::lowercase_full;
using text::split_words;

constexpr char32_t kRightQuote = U'\u2019';

bool is_letter_or_digit(char32_t ch) { return is_alphabetic(ch) || is_numeric(ch); }

// Splits text into runs of the characters keep() accepts, each passed through map().
template <class Keep, class Map>
std::vector<std::string> word_runs(std::string_view text, Keep keep, Map map) {
  std::vector<std::string> words;
  std::string current;
  for (char32_t ch : utf8::decode_all(text)) {
    // A refused character ends the word and is dropped; several in a row end it once, so no empty
    // word arises.
    if (keep(ch)) {
      utf8::append(current, map(ch));
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      // A moved-from string has no specified content, so it must be cleared before reuse.
      current.clear();
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::vector<std::string> without_leading_fillers(std::vector<std::string> words) {
  const auto first_word =
      std::find_if(words.begin(), words.end(), [](const std::string& w) { return !is_leading_filler(w); });
  // When all the words are fillers, first_word is the end and the list becomes empty.
  words.erase(words.begin(), first_word);
  return words;
}

}  // namespace

bool is_leading_filler(std::string_view word) {
  return std::find(kLeadingFillers.begin(), kLeadingFillers.end(), word) != kLeadingFillers.end();
}

std::vector<std::string> phrase_words(std::string_view text) {
  // "Post-op don’t" gives "post", "op", "don't": the hyphen splits, the curly quote becomes a
  // straight one.
  auto words = word_runs(
      text, [](char32_t ch) { return is_letter_or_digit(ch) || ch == U'\'' || ch == kRightQuote; },
      [](char32_t ch) { return ch == kRightQuote ? U'\'' : ch; });
  for (std::string& word : words) word = lowercase_full(word);
  return words;
}

std::string normalized_phrase(std::string_view text) { return join_words(phrase_words(text)); }

std::string stored_phrase(std::string_view text) { return join_words(split_words(text)); }

std::string strip_leading_fillers(std::string_view text) {
  return join_words(without_leading_fillers(phrase_words(text)));
}

bool is_builtin_phrase(std::string_view text) {
  auto words = without_leading_fillers(word_runs(
      text, [](char32_t ch) { return is_letter_or_digit(ch) || ch == U'\''; },
      [](char32_t ch) { return ch < 0x80 ? static_cast<char32_t>(ascii_lower(static_cast<char>(ch))) : ch; }));
  if (words.empty()) return false;
  const std::string joined = join_words(words);
  for (std::string_view phrase : {"scratch that", "delete that", "undo that"}) {
    if (joined == phrase) return true;
    // Said twice, as in "undo that undo that".
    if (joined == std::string(phrase) + " " + std::string(phrase)) return true;
  }
  return false;
}

}  // namespace ferrowhistle::voice_commands
