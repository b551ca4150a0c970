/*
 * Rewrites fused or misheard marks in one pass over the words, before which nothing has to be
 * prepared. Text between replacements is copied in bulk: `copied` marks how far the input has
 * reached the output, and it moves only when a word is replaced. A fused label is split wherever
 * it stands, while a misheard "comma" also needs break_command_follows to agree.
 */
#include "services/cleanup/label_marks.h"

#include <optional>

#include "services/cleanup/break_phrases.h"
#include "services/cleanup/label_prefixes.h"
#include "services/cleanup/spoken_marks.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

// A misheard "comma" counts only when a break command follows it.
bool break_command_follows(std::string_view rest) {
  const std::size_t start =
      utf8::skip_forward(rest, 0, [](char32_t ch) { return ch == U',' || text::is_white_space(ch); });
  // Two words are enough: the break is tried as the joined pair, then as the first word alone
  // through match_line_break_phrase.
  WordReader reader(rest.substr(start), 2);
  const std::optional<std::string> first = next_normalized_word(reader);
  if (!first) return false;
  std::string joined = *first;
  if (const std::optional<std::string> second = next_normalized_word(reader)) joined += " " + *second;
  return is_mark_word(joined, kPlainBreak) || match_line_break_phrase(*first, std::nullopt).has_value();
}

}  // namespace

std::string split_fused_label_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t copied = 0;
  const auto word_end_from = [&](std::size_t pos) {
    pos = utf8::char_at(text, pos).end();
    return utf8::skip_forward(text, pos, [](char32_t ch) { return ch == U'\'' || is_word_char(ch); });
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (!is_word_char(c.ch)) {
      pos = c.end();
      continue;
    }
    const std::size_t end = word_end_from(pos);
    const std::string_view word = text.substr(pos, end - pos);
    // The longest form handled here is a label word plus "period" (13 bytes).
    if (word.size() > 13) {
      pos = end;
      continue;
    }
    // ASCII lowercasing keeps the byte length, so sizes measured on `lower` also cut `word`.
    const std::string lower = text::ascii_lowercase(word);

    std::optional<std::string> replacement;
    std::size_t span_end = end;
    for (const std::string_view suffix : {"colon", "comma", "period"}) {
      // The label part must not be empty, so a plain "comma" stays whole. "Recolon" leaves "re", a
      // label, and becomes "Re colon" with the label's own capital kept.
      if (lower.size() > suffix.size() && lower.ends_with(suffix) &&
          is_label_word(std::string_view(lower).substr(0, lower.size() - suffix.size()))) {
        replacement = std::string(word.substr(0, word.size() - suffix.size())) + " " + std::string(suffix);
        break;
      }
    }
    if (!replacement) {
      bool misheard = lower == "kamaa" || lower == "kama";
      if (!misheard && lower == "kham") {
        const std::size_t letter = skip_bytes(text, end, " ");
        // The "a" must be a word by itself: "kham a" qualifies, "kham and" does not.
        if (letter > end && letter < text.size() && (text[letter] == 'a' || text[letter] == 'A') &&
            word_end_from(letter) == letter + 1) {
          misheard = true;
          span_end = letter + 1;
        }
      }
      if (misheard && break_command_follows(text.substr(span_end))) replacement = "comma";
    }
    if (replacement) {
      out.append(text.substr(copied, pos - copied));
      out.append(*replacement);
      copied = span_end;
    }
    // This may step over the lone "a" even when nothing was replaced; `copied` has not moved then,
    // so its bytes still go out later.
    pos = span_end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace ferrowhistle::cleanup
