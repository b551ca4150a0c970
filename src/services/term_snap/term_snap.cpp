/*
 * Walks the ASCII letter runs of a transcript from left to right and builds a new string in which
 * some of them are replaced by index terms. With the drug guard on and English text, two or three
 * neighbouring tokens are first tried as one term; when no such window is accepted, the token is
 * looked up alone. Window checks on gaps, lengths and single words come before the joined lookups.
 * Searching is done on lowercase forms, and the heard capitals are put back on the replacement
 * afterwards.
 */
#include "services/term_snap/term_snap.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "core/log.h"
#include "services/context_rules/rule_words.h"
#include "services/term_snap/single_word_snap.h"
#include "services/term_snap/snap_candidates.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::term_snap {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::term_snap"};

// A joined window must beat the best single word of it by this much.
constexpr float kJoinMargin = 0.5F;

// Indexed by capital letter minus 'A', so the alphabetical order and the 26 entries must stay: 'B'
// gives index 1, "bee".
constexpr std::array<std::string_view, 26> kSpokenLetterNames{
    "a",  "bee", "see", "dee", "ee", "ef", "jee", "aitch", "i",   "jay",      "kay", "el",  "em",
    "en", "o",   "pee", "kew", "ar", "es", "tee", "you",   "vee", "dubleyou", "ex",  "why", "zee"};

// Any byte that is not an ASCII letter ends a token, so "don't" gives "don" and "t", and an
// accented letter splits its word. Token ends therefore fall on character boundaries.
std::vector<SnapToken> tokenize(std::string_view text) {
  std::vector<SnapToken> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!text::is_ascii_letter(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && text::is_ascii_letter(text[i])) ++i;
    tokens.push_back(SnapToken{start, i});
  }
  return tokens;
}

std::string_view token_text(std::string_view text, SnapToken token) {
  return text.substr(token.start, token.end - token.start);
}

// The word is not glued to letters, digits or joiners such as "-", "/", "@", "_" on either side.
bool is_stand_alone(std::string_view text, SnapToken token) {
  bool after_free = true;
  if (token.end < text.size()) {
    const char32_t next = utf8::char_at(text, token.end).ch;
    // A full stop may end a sentence or sit inside a name: "word. Next" leaves the word free,
    // "word.com" does not. The stop is one byte, so end + 1 is the character after it.
    if (next == U'.') {
      after_free = !utf8::char_at_is(text, token.end + 1, text::is_alphanumeric);
    } else {
      after_free = !text::is_alphanumeric(next) && next != U'-' && next != U'/' && next != U'@' && next != U'_';
    }
  }
  bool before_free = true;
  if (token.start > 0) {
    const char32_t prev = utf8::char_before(text, token.start).ch;
    // Here a full stop binds whatever precedes it, so "com" in "word.com" is not free either.
    before_free =
        !text::is_alphanumeric(prev) && prev != U'-' && prev != U'.' && prev != U'/' && prev != U'@' && prev != U'_';
  }
  return after_free && before_free;
}

class SnapPass {
 public:
  // joining_ switches on both the joined windows and the stand-alone lookups of single words;
  // without it the pass makes plain single-word lookups.
  SnapPass(std::string_view text, const TermSnapIndex& index, bool english)
      : text_(text), index_(index), tokens_(tokenize(text)), joining_(index.drug_guard && english) {}

  // Invariant: out holds the result for the bytes before consumed, and i is the first token not
  // yet handled. Each step copies the gap before token i, then adds the token or its replacement.
  std::string run() {
    std::string out;
    out.reserve(text_.size());
    std::size_t consumed = 0;
    std::size_t i = 0;
    while (i < tokens_.size()) {
      out.append(text_.substr(consumed, tokens_[i].start - consumed));
      if (joining_) {
        if (auto window = joined_window_at(i)) {
          out.append(window->text);
          // Jumping to the end of the window's last token drops the gaps inside it, and its tokens
          // are not tried again.
          consumed = tokens_[i + window->size - 1].end;
          i += window->size;
          continue;
        }
      }
      append_single_word(out, tokens_[i]);
      consumed = tokens_[i].end;
      ++i;
    }
    // Copies the tail after the last token, or the whole text when it has no tokens.
    out.append(text_.substr(consumed));
    return out;
  }

 private:
  struct Window {
    std::size_t size;
    std::string text;
  };

  bool may_snap(std::string_view word) const { return may_snap_word(index_, word); }

  // Tries two tokens before three, so an accepted pair wins without the longer window being
  // scored.
  std::optional<Window> joined_window_at(std::size_t i) const {
    const std::size_t last = std::min(i + 3, tokens_.size());
    // Looks at up to three tokens whatever size is tried later, so an inner capital in the third
    // one also refuses the pair.
    for (std::size_t j = i; j < last; ++j) {
      if (text::has_capital_after_first(token_text(text_, tokens_[j]))) return std::nullopt;
    }
    // Both sizes share this start, so it is checked once; the end differs by size and is checked
    // in try_window.
    if (is_word_char_at(text_, tokens_[i].start, Side::Before)) return std::nullopt;
    for (std::size_t size = 2; size <= 3 && i + size <= tokens_.size(); ++size) {
      if (auto text = try_window(i, size)) return Window{size, std::move(*text)};
    }
    return std::nullopt;
  }

  // Pieces must be one space apart. A hyphen or ". " also passes after a one-letter token, as in
  // "x-ray" or "B. word"; a comma, a line break or two spaces refuse the window.
  bool gaps_allowed(std::size_t i, std::size_t size) const {
    for (std::size_t j = i; j + 1 < i + size; ++j) {
      const std::string_view gap = text_.substr(tokens_[j].end, tokens_[j + 1].start - tokens_[j].end);
      if (gap == " ") continue;
      const bool one_letter_before = tokens_[j].end - tokens_[j].start == 1;
      if ((gap == "-" || gap == ". ") && one_letter_before) continue;
      return false;
    }
    return true;
  }

  // The window's replacement text in the heard case, or none when the window is refused.
  std::optional<std::string> try_window(std::size_t i, std::size_t size) const {
    if (!gaps_allowed(i, size)) return std::nullopt;
    if (is_word_char_at(text_, tokens_[i + size - 1].end, Side::After)) return std::nullopt;

    std::vector<std::string> words;
    words.reserve(size);
    for (std::size_t j = i; j < i + size; ++j) {
      words.push_back(text::ascii_lowercase(token_text(text_, tokens_[j])));
    }
    const std::string& first = words.front();
    // A one-letter first word passes unchecked, two letters are refused, and longer words must be
    // allowed to snap.
    if (first.size() == 2 || (first.size() > 2 && !may_snap(first))) return std::nullopt;
    bool has_long_snappable = first.size() >= 4;  // may_snap already checked for it
    for (std::size_t k = 1; k < words.size(); ++k) {
      if (words[k].size() < 3 || !may_snap(words[k])) return std::nullopt;
      has_long_snappable = has_long_snappable || words[k].size() >= 4;
    }
    // Without a word of four or more letters, the pieces are too short to be evidence of a split
    // term.
    if (!has_long_snappable) return std::nullopt;
    // A piece that already snaps by itself refuses the window and is left to the single-word path.
    for (const std::string& word : words) {
      if (snap_inflected_word(index_, word, false)) return std::nullopt;
    }

    // plain joins the words as written, letters reads lone capitals by name: "B" and "complex"
    // give "bcomplex" and "beecomplex".
    std::string plain;
    std::string letters;
    for (std::size_t k = 0; k < size; ++k) {
      plain += words[k];
      letters += matching_form_of_word(text_, tokens_[i + k]);
    }
    // The limit counts plain, not letters: "B" plus a five-letter word makes 6 and is refused,
    // though its spoken form has 8.
    if (plain.size() < 7) return std::nullopt;

    auto found = cached_snap_lookup(index_, plain, true);
    if (letters != plain) {
      auto spelled = cached_snap_lookup(index_, letters, true);
      // The spoken form must be strictly closer to win; on a tie the plain result stays.
      if (spelled && (!found || spelled->distance < found->distance)) found = std::move(spelled);
    }
    if (!found) return std::nullopt;

    // The joined term must beat every long word of the window taken on its own.
    float single_best = std::numeric_limits<float>::infinity();
    // Words under seven letters are not scored. If none is scored, single_best stays infinite and
    // whatever was found is accepted.
    for (const std::string& word : words) {
      if (word.size() < 7 || !may_snap(word)) continue;
      if (auto alone = cached_snap_lookup(index_, word, false)) {
        single_best = std::min(single_best, alone->distance);
      }
    }
    // With a single best of 2.0, and kSlack aside, a joined term needs 1.5 or less. A pair
    // starting with "a" needs just 2.0 when the term begins with a vowel, since the heard "a" may
    // be the term's own first sound.
    const bool accepted =
        found->distance + kJoinMargin <= single_best + kSlack ||
        (size == 2 && first == "a" && found->distance <= single_best + kSlack && starts_with_vowel(found->replacement));
    if (!accepted) return std::nullopt;

    const std::size_t start = tokens_[i].start;
    const std::size_t end = tokens_[i + size - 1].end;
    kLog.debug("Term snap (joined): '{}' -> '{}'", text_.substr(start, end - start), found->replacement);
    return match_heard_case(window_case_template(i, size), found->replacement);
  }

  // Returns a one-letter sample for match_heard_case. One letter is too short for its all-capitals
  // rule, so a joined term gets at most a capital first letter.
  std::string_view window_case_template(std::size_t i, std::size_t size) const {
    const std::size_t start = tokens_[i].start;
    if (context_rules::is_sentence_start(text_, start) || (start > 0 && text_[start - 1] == '\n')) {
      return "X";
    }
    std::size_t longest = i;
    for (std::size_t j = i; j < i + size; ++j) {
      const auto length = tokens_[j].end - tokens_[j].start;
      // On equal lengths the later token wins: for "Beta lock" the case comes from "lock", giving
      // a lowercase start.
      if (length >= tokens_[longest].end - tokens_[longest].start) longest = j;
    }
    return text::is_ascii_upper(text_[tokens_[longest].start]) ? "X" : "x";
  }

  void append_single_word(std::string& out, SnapToken token) const {
    const std::string_view heard = token_text(text_, token);
    // Left over from a spoken formatting command ("capMeta"): not a word.
    if (heard.size() > 3 && text::ascii_iequals(heard.substr(0, 3), "cap") && text::is_ascii_upper(heard[3])) {
      out.append(heard);
      return;
    }
    const std::string word = text::ascii_lowercase(heard);
    // Judged on the heard spelling and its surroundings, which the lowercase word passed to the
    // lookup no longer shows.
    const bool stand_alone = joining_ && !text::has_capital_after_first(heard) && is_stand_alone(text_, token);
    if (auto replacement = snap_inflected_word(index_, word, stand_alone)) {
      kLog.debug("Term snap: '{}' -> '{}'", heard, *replacement);
      out.append(match_heard_case(heard, *replacement));
      return;
    }
    out.append(heard);
  }

  // A view and a reference, not copies: the caller's text and index must outlive the pass.
  std::string_view text_;
  const TermSnapIndex& index_;
  std::vector<SnapToken> tokens_;
  bool joining_;
};

}  // namespace

// The early return looks at term_words alone; an index with just preferred terms leaves the text
// as it is.
std::string snap_terms(std::string_view text, const TermSnapIndex& index, bool english) {
  if (index.term_words.empty()) return std::string(text);
  return SnapPass(text, index, english).run();
}

std::string match_heard_case(std::string_view heard, std::string_view replacement) {
  std::string out(replacement);
  // This rule comes first and overrides the term's own capitals: "MCBERNEY" with "McBurney" gives
  // "MCBURNEY". A single capital falls through to the next rule.
  if (heard.size() >= 2 && std::ranges::all_of(heard, text::is_ascii_upper)) {
    for (char& c : out) {
      c = text::ascii_upper(c);
    }
    return out;
  }
  // The emptiness check on out is needed because none_of is true for an empty replacement, and
  // out[0] would then be written.
  if (!heard.empty() && text::is_ascii_upper(heard.front()) &&
      std::ranges::none_of(replacement, text::is_ascii_upper) && !out.empty()) {
    out[0] = text::ascii_upper(out[0]);
  }
  return out;
}

std::string matching_form_of_word(std::string_view text, SnapToken token) {
  const std::string_view word = token_text(text, token);
  if (word.size() == 1 && text::is_ascii_upper(word[0]) && word[0] != 'A' && word[0] != 'I') {
    return std::string(kSpokenLetterNames[static_cast<std::size_t>(word[0] - 'A')]);
  }
  return text::ascii_lowercase(word);
}

// Differs from is_stand_alone: an apostrophe counts as part of the word, while a full stop, slash,
// "@" or underscore does not.
bool is_word_char_at(std::string_view text, std::size_t pos, Side side) {
  const auto word_char = [](char32_t c) { return c == U'-' || c == U'\'' || text::is_alphanumeric(c); };
  return side == Side::Before ? utf8::char_before_is(text, pos, word_char) : utf8::char_at_is(text, pos, word_char);
}

// Tests the first byte against ASCII vowels, so an accented vowel does not count.
bool starts_with_vowel(std::string_view text) {
  if (text.empty()) return false;
  constexpr std::string_view kVowels = "aeiouAEIOU";
  return kVowels.find(text.front()) != std::string_view::npos;
}

}  // namespace ferrowhistle::term_snap
