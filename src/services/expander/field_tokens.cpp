/*
 * Cuts a stretch of dictated text into lower-case word tokens, splitting labels from the values
 * written against them. The text is walked chunk by chunk at white space, and each chunk tries a
 * label-number split, then a hyphenated-label split, and otherwise goes whole to piece. That step
 * trims outer punctuation, may split once more before glued digits, and hands the result to push,
 * which builds the token and reads the trimmed punctuation for sentence and clause ends. Offsets
 * count from the start of the whole text, not from begin, so callers can cut the original spelling
 * back out.
 */
#include "services/expander/field_tokens.h"

#include <algorithm>
#include <array>
#include <optional>

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::expander {
namespace {

bool is_core_char(char32_t c) { return text::is_alphanumeric(c); }

// The comparison is exact, so callers lower-case the word and strip its punctuation first.
bool is_glued_form(std::span<const std::string> forms, std::string_view word) {
  return std::find(forms.begin(), forms.end(), word) != forms.end();
}

// Stored in lower case without the final full stop, because the core being tested has already lost
// its trailing punctuation.
constexpr std::array<std::string_view, 11> kAbbreviations = {"approx", "mrs", "etc", "dr", "mr", "ms",
                                                             "st",     "jr",  "sr",  "vs", "no"};

// "e.g", "u.s", a single letter, or a listed short form: a full stop after it ends no sentence.
bool is_abbreviation(std::string_view core) {
  const std::string lower = text::lowercase_full(core);
  if (std::find(kAbbreviations.begin(), kAbbreviations.end(), lower) != kAbbreviations.end()) return true;
  // One character decides here: "b." ends no sentence, while the digit in "5." does, since it is
  // not alphabetic.
  if (utf8::scalar_count(core) == 1) return text::is_alphabetic(utf8::char_at(core, 0).ch);
  if (core.find('.') == std::string_view::npos) return false;
  std::size_t piece = 0;
  // Each part between full stops must be a single letter or digit. "e.g" gives "e" and "g" and
  // passes; "98.6" fails at "98", so the stop in "98.6." still ends a sentence. The last part sets
  // piece to one past the size, which ends the loop.
  while (piece <= core.size()) {
    std::size_t dot = core.find('.', piece);
    if (dot == std::string_view::npos) dot = core.size();
    const std::string_view part = core.substr(piece, dot - piece);
    if (part.empty() || utf8::scalar_count(part) != 1 || !is_core_char(utf8::char_at(part, 0).ch)) return false;
    piece = dot + 1;
  }
  return true;
}

// Holds views of the text and the glued forms, so both must outlive it. The tokens own their words
// and keep only offsets, so they can outlast it.
class Tokenizer {
 public:
  Tokenizer(std::string_view text, std::span<const std::string> glued) : text_(text), glued_(glued) {}

  // One chunk text[begin, end) without white space.
  void chunk(std::size_t begin, std::size_t end) {
    // The order matters: the first split that succeeds has already pushed its tokens, so the chunk
    // must not go on to the next step.
    if (split_label_number(begin, end)) return;
    if (split_hyphenated_label(begin, end)) return;
    piece(begin, end, true, false, false);
  }

  // Moves the tokens out, so call it once, after the last chunk.
  std::vector<FieldToken> take() { return std::move(tokens_); }

 private:
  // "BP:120/80", "pulse-72": a letter, then ":" or "-", then a digit.
  bool split_label_number(std::size_t begin, std::size_t end) {
    // Starting at begin + 1 and stopping before end - 1 keeps both neighbours of the separator
    // inside the chunk. Only the first fitting separator splits: "BP:120/80" gives "bp" and
    // "12080", while "120-80" has no letter before its hyphen and stays whole.
    for (std::size_t pos = begin + 1; pos + 1 < end; ++pos) {
      if (text_[pos] != ':' && text_[pos] != '-') continue;
      if (!text::is_alphabetic(utf8::char_before(text_, pos).ch) || !text::is_ascii_digit(text_[pos + 1])) continue;
      piece(begin, pos, false, false, false);
      piece(pos + 1, end, true, false, false);
      return true;
    }
    return false;
  }

  // "pulse-ox": hyphen pieces that together spell a glued label become one token each.
  bool split_hyphenated_label(std::size_t begin, std::size_t end) {
    const std::string_view chunk = text_.substr(begin, end - begin);
    if (chunk.find('-') == std::string_view::npos) return false;
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::string joined;
    std::size_t pos = begin;
    // Runs while pos <= end so that the last part, which has no hyphen after it, is also taken; it
    // sets pos to end + 1 and stops the loop. Empty parts, as in "pulse--ox", are left out of the
    // list.
    while (pos <= end) {
      std::size_t hyphen = text_.find('-', pos);
      if (hyphen == std::string_view::npos || hyphen > end) hyphen = end;
      if (hyphen > pos) parts.emplace_back(pos, hyphen);
      joined += word_of(text_.substr(pos, hyphen - pos));
      pos = hyphen + 1;
    }
    // Nothing has been pushed up to this point, so returning false leaves the chunk free for
    // piece.
    if (parts.size() < 2 || !is_glued_form(glued_, joined)) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // Only the last part keeps its trailing punctuation, so for "pulse-ox," the clause break
      // falls on "ox".
      piece(parts[i].first, parts[i].second, i + 1 == parts.size(), i == 0, i > 0);
    }
    return true;
  }

  // Drops punctuation inside the word as well as around it, so "120/80" becomes "12080"; the
  // token's offsets are what preserve the written form.
  static std::string word_of(std::string_view core) {
    std::string word;
    std::size_t pos = 0;
    while (pos < core.size()) {
      const utf8::CharAt c = utf8::char_at(core, pos);
      if (is_core_char(c.ch)) word.append(core.substr(pos, c.end() - pos));
      pos = c.end();
    }
    return text::lowercase_full(word);
  }

  // A glued label followed by digits ("pulse72"): where the digits start, ignoring apostrophes and
  // full stops between the label's letters.
  std::optional<std::size_t> glued_digits(std::size_t core_start, std::size_t core_end) const {
    std::string letters;
    for (std::size_t pos = core_start; pos < core_end;) {
      const utf8::CharAt c = utf8::char_at(text_, pos);
      if (text::is_ascii_digit(text_[pos])) {
        // The first digit decides. "b.p.120" has gathered "bp" and splits at the 1 if "bp" is a
        // glued form; "72" has gathered nothing and stays whole.
        if (letters.empty() || !is_glued_form(glued_, text::lowercase_full(letters))) return std::nullopt;
        return pos;
      }
      if (text::is_alphabetic(c.ch)) {
        letters.append(text_.substr(pos, c.end() - pos));
      } else if (c.ch != U'\'' && c.ch != U'.') {
        return std::nullopt;
      }
      pos = c.end();
    }
    return std::nullopt;
  }

  void piece(std::size_t begin, std::size_t end, bool keeps_trailing, bool first, bool later) {
    // The view stops at end so that a chunk of punctuation alone cannot run on into the next word.
    // Such a chunk makes no token.
    const std::size_t core_start =
        utf8::skip_forward(text_.substr(0, end), begin, [](char32_t c) { return !is_core_char(c); });
    if (core_start >= end) return;
    const std::size_t core_end = utf8::skip_backward(text_, end, [](char32_t c) { return !is_core_char(c); });
    if (const auto digits = glued_digits(core_start, core_end)) {
      // The label half gets no trailing text and so never ends a sentence or clause; the
      // punctuation after the digits belongs to the digits' token.
      push(core_start, *digits, std::string_view(), first, later);
      push(*digits, core_end, keeps_trailing ? text_.substr(core_end, end - core_end) : std::string_view(), false,
           later);
      return;
    }
    push(core_start, core_end, keeps_trailing ? text_.substr(core_end, end - core_end) : std::string_view(), first,
         later);
  }

  void push(std::size_t start, std::size_t end, std::string_view trailing, bool first, bool later) {
    const std::string_view core = text_.substr(start, end - start);
    FieldToken token{word_of(core), start, end, false, false, first, later};
    token.sentence_end = trailing.find_first_of("!?") != std::string_view::npos ||
                         (trailing.find('.') != std::string_view::npos && !is_abbreviation(core));
    token.clause_break = trailing.find_first_of(",;") != std::string_view::npos;
    tokens_.push_back(std::move(token));
  }

  std::string_view text_;
  std::span<const std::string> glued_;
  std::vector<FieldToken> tokens_;
};

}  // namespace

std::vector<FieldToken> field_tokens(std::string_view text, std::size_t begin, std::size_t end,
                                     std::span<const std::string> glued_forms) {
  Tokenizer tokenizer(text, glued_forms);
  // Cut only at the far end, so positions found in it are also positions in text.
  const std::string_view span = text.substr(0, end);
  std::size_t pos = begin;
  while (pos < end) {
    pos = utf8::skip_forward(span, pos, text::is_white_space);
    if (pos >= end) break;
    const std::size_t chunk_end = utf8::skip_forward(span, pos, [](char32_t c) { return !text::is_white_space(c); });
    tokenizer.chunk(pos, chunk_end);
    pos = chunk_end;
  }
  return tokenizer.take();
}

}  // namespace ferrowhistle::expander
