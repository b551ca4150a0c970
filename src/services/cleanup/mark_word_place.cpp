/*
 * Answers questions about the words around one mark word, so that a caller can judge whether it is
 * a mark or a word of the sentence. The constructor works out the facts about the word just before
 * it once; the other methods read the text again on each call, backwards from the mark word's
 * start or forwards from its end. The backward walks find their place by pointer distance, so the
 * words they get must be views into the same text.
 */
#include "services/cleanup/mark_word_place.h"

#include <algorithm>

#include "services/cleanup/sentence_words.h"
#include "services/cleanup/word_classes.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

// How far back in its clause a dash may have opened the aside that another one closes.
constexpr std::size_t kAsideWords = 12;

}  // namespace

MarkWordPlace::MarkWordPlace(std::string_view text, std::size_t pos, const SpokenMark& mark)
    : text_(text), pos_(pos), mark_(mark) {
  const std::string_view before = text.substr(0, pos);
  const std::string_view word = text::last_white_space_word(before);
  if (!word.empty()) {
    const auto other = [](char32_t ch) { return ch != U'-' && !is_word_char(ch); };
    // Punctuation around the word is cut but a hyphen stays, so "(Grace" gives "grace". For a word
    // of punctuation only, such as "...", the two scans pass each other, and the `b < e` test
    // keeps the length from wrapping round.
    const std::size_t b = utf8::skip_forward(word, 0, other);
    const std::size_t e = utf8::skip_backward(word, word.size(), other);
    const std::string_view written = b < e ? word.substr(b, e - b) : std::string_view{};
    previous_ = text::lowercase_full(written);
    const std::string_view earlier = text::trim_white_space_end(before.substr(0, before.size() - word.size()));
    letter_ = written == "A" && word.size() == 1 && !earlier.empty() && !is_one_of(earlier.back(), "\n!.?:");
  }
  boundary_ = cleanup::after_boundary(before, kClauseMarks, false);
}

// A capital on the clause's first word may only be the sentence's, so a second word must stand
// before it. It also proves nothing where everything is in capitals: with no lowercase word found
// nearby, the answer is no.
bool MarkWordPlace::after_a_name() const {
  const std::vector<std::string_view> words = clause_words_before(2);
  if (words.size() < 2 || words[0].empty() || words[1].empty()) return false;
  if (!text::is_uppercase(utf8::char_at(words[0], 0).ch)) return false;
  // Lowercase words among the dozen before it.
  const std::vector<std::string_view> earlier = words_before(text_, pos_, 12);
  return std::any_of(earlier.begin(), earlier.end() - 1,
                     [](std::string_view word) { return text::is_lowercase(utf8::char_at(word, 0).ch); });
}

// Nearest word first, so index 0 is the word right before the mark word. A token of punctuation
// only is returned as an empty view and still counts towards the limit, so callers must check for
// empty words.
std::vector<std::string_view> MarkWordPlace::clause_words_before(std::size_t limit) const {
  std::vector<std::string_view> words;
  std::string_view before = text_.substr(0, pos_);
  while (words.size() < limit && !cleanup::after_boundary(before, kClauseMarks, true)) {
    const std::string_view word = text::last_white_space_word(before);
    words.push_back(strip_non_word(word));
    before = text_.substr(0, static_cast<std::size_t>(word.data() - text_.data()));
  }
  return words;
}

// Unlike clause_words_before, this also stops at a spoken break or sentence end, and it refuses a
// long clause instead of cutting it short. With a limit of 3, three words are returned and a
// fourth gives nullopt. An empty list means that the mark word opens its clause.
std::optional<std::vector<std::string>> MarkWordPlace::short_clause_before(std::size_t limit) const {
  std::vector<std::string> words;
  std::string_view before = text_.substr(0, pos_);
  while (!cleanup::after_boundary(before, kClauseMarks, true) && !ends_with_mark(before, kPlainBreak) &&
         !ends_with_mark(before, kEndsSentence)) {
    if (words.size() == limit) return std::nullopt;
    const std::string_view word = text::last_white_space_word(before);
    words.push_back(text::lowercase_full(strip_non_word(word)));
    before = text_.substr(0, static_cast<std::size_t>(word.data() - text_.data()));
  }
  return words;
}

// Does not stop at clause marks: before the mark word in "done. The period" it gives "done".
std::string MarkWordPlace::word_before_previous() const {
  std::string_view before = text::trim_white_space_end(text_.substr(0, pos_));
  before.remove_suffix(text::last_white_space_word(before).size());
  return text::lowercase_full(strip_non_word(text::last_white_space_word(before)));
}

std::string_view MarkWordPlace::rest_after() const { return text::trim_white_space_start(text_.substr(end())); }

std::string MarkWordPlace::word_after() const {
  const std::size_t end = this->end();
  // Only a plain space may follow directly. A line feed or punctuation right after the mark word
  // gives an empty string, the same as the end of the text.
  if (end >= text_.size() || text_[end] != ' ') return {};
  const std::string_view following = text::first_white_space_word(text_.substr(end));
  if (!following.empty() && is_one_of(following.front(), ",.;:!?")) return {};
  return text::lowercase_full(strip_non_word_end(following));
}

bool MarkWordPlace::noun_phrase_goes_on() const {
  const std::string_view rest = rest_after();
  const std::string_view following = text::first_white_space_word(rest);
  if (!first_char_is_lowercase(following) || starts_with_spoken_mark(rest)) return false;
  const std::string word = text::lowercase_full(strip_non_word_end(following));
  return !opens_sentence(word);
}

bool MarkWordPlace::noun_follows() const {
  // The word comes from word_after, so nothing but a space may part it from the mark word;
  // noun_phrase_goes_on reads from rest_after and has no such condition.
  const std::string next = word_after();
  return !next.empty() && first_char_is_lowercase(rest_after()) && !is_closed_class(next) && word_classes(next).noun &&
         !starts_with_spoken_mark(rest_after());
}

bool MarkWordPlace::other_dash_in_clause() const {
  const auto is_dash = [](std::string_view word) { return text::ascii_iequals(word, "dash"); };
  const std::vector<std::string_view> before = clause_words_before(kAsideWords);
  if (std::any_of(before.begin(), before.end(), is_dash)) return true;
  const std::vector<std::string_view> after = words_after(text_, end(), kAsideWords);
  for (std::size_t k = 0; k < after.size() && k < kAsideWords; ++k) {
    // Compared before the end-of-clause test below, so a dash is found before the clause can be
    // ended. In "dash who called me dash", asked at the first one, the fourth word read answers
    // yes.
    if (is_dash(after[k])) return true;
    if (is_one_of(after[k].back(), ".,;:!?") || is_mark_word(after[k], kEndsSentence)) return false;
  }
  return false;
}

}  // namespace ferrowhistle::cleanup
