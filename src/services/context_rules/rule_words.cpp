/*
 * Splits text into words that carry their byte offsets, and answers the questions that rules ask
 * about words and the gaps between them. Both tokenisers share one scanner and differ in the
 * character test and in the handling of decimals. The words are views, so the tokenised text must
 * outlive them. Rules compare keys but must build edits from a word's start and end, because a key
 * can be shorter than its word: a curly apostrophe takes three bytes, its replacement one.
 */
#include "services/context_rules/rule_words.h"

#include <algorithm>

#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::context_rules {

namespace {

constexpr char32_t kRightSingleQuote = 0x2019;

bool is_rule_word_char(char32_t c) {
  return c == '\'' || c == '-' || c == kRightSingleQuote || text::is_alphanumeric(c);
}

bool is_dose_word_char(char32_t c) { return c == '\'' || c == kRightSingleQuote || text::is_alphanumeric(c); }

template <class IsWordChar>
std::vector<RuleWord> tokenize(std::string_view text, IsWordChar is_word_char, bool join_decimals) {
  std::vector<RuleWord> words;
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  // Does nothing when no word is open, so a run of separators produces no empty words.
  auto close_word = [&](std::size_t end) {
    if (word_start != std::string_view::npos) {
      words.push_back({text.substr(word_start, end - word_start), word_start, end});
      word_start = std::string_view::npos;
    }
  };
  while (pos < text.size()) {
    const auto decoded = utf8::decode(text, pos);
    bool word_char = decoded.valid && is_word_char(decoded.scalar);
    // The dot needs a digit on both sides and an open word: "2.5" stays whole, while the full stop
    // in "take 5." ends the word.
    if (!word_char && join_decimals && text[pos] == '.' && word_start != std::string_view::npos && pos > 0 &&
        text::is_ascii_digit(text[pos - 1]) && pos + 1 < text.size() && text::is_ascii_digit(text[pos + 1])) {
      word_char = true;
    }
    if (word_char) {
      if (word_start == std::string_view::npos) word_start = pos;
    } else {
      close_word(pos);
    }
    pos += decoded.length;
  }
  // A word that reaches the end of the text has no separator to close it.
  close_word(text.size());
  return words;
}

}  // namespace

std::vector<RuleWord> tokenize_rule_words(std::string_view text) { return tokenize(text, is_rule_word_char, false); }

std::vector<RuleWord> tokenize_dose_words(std::string_view text) { return tokenize(text, is_dose_word_char, true); }

std::string rule_key(std::string_view word) {
  const std::string lowered = text::lowercase_each_char(word);
  static const std::string kQuote = utf8::encode(kRightSingleQuote);
  std::string key;
  key.reserve(lowered.size());
  for (std::size_t pos = 0; pos < lowered.size();) {
    // Near the end of the string compare looks at the shorter tail, which is then simply unequal,
    // so no length check is needed.
    if (lowered.compare(pos, kQuote.size(), kQuote) == 0) {
      key.push_back('\'');
      pos += kQuote.size();
    } else {
      key.push_back(lowered[pos++]);
    }
  }
  return key;
}

bool key_in(std::string_view key, std::initializer_list<std::string_view> members) {
  return std::find(members.begin(), members.end(), key) != members.end();
}

std::string_view gap_after(std::string_view text, const std::vector<RuleWord>& words, std::size_t i) {
  const std::size_t from = words[i].end;
  // After the last word the gap is the rest of the text. i itself must be a valid index.
  const std::size_t to = i + 1 < words.size() ? words[i + 1].start : text.size();
  return text.substr(from, to - from);
}

bool is_spaces_only(std::string_view gap) {
  return std::all_of(gap.begin(), gap.end(), [](char c) { return c == ' '; });
}

bool is_sentence_start(std::string_view text, std::size_t pos) {
  const auto before = text::trim_white_space_end(text.substr(0, pos));
  if (before.empty()) return true;
  const char last = before.back();
  return last == '\n' || last == '!' || last == '.' || last == '?';
}

bool is_decimal_digits(std::string_view text) {
  // Checks characters, not number syntax: "1.2.3" and a lone "." pass too.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return text::is_ascii_digit(c) || c == '.'; });
}

}  // namespace ferrowhistle::context_rules
