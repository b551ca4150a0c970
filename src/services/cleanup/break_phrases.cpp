/*
 * Matches one or two words against a fixed table of line and paragraph commands, and hands out a
 * text's words one at a time. Matching folds ASCII case, and drops hyphens only when a word stands
 * alone. The reading position and the remaining allowance live in the WordReader, so each call
 * goes on where the last one stopped.
 */
#include "services/cleanup/break_phrases.h"

#include <array>

#include "util/text_case.h"
#include "util/text_replace.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

struct PhraseRow {
  std::string_view first;
  std::string_view second;  // empty: a single-word form
  LineBreakMatch result;
};

// The phrases view string literals, so a returned match never dangles. No two rows share the same
// pair of words, so their order does not matter.
constexpr std::array kBreakPhrases{
    PhraseRow{"nuline", "", {"new line", LineBreakKind::Variant}},
    PhraseRow{"newline", "", {"new line", LineBreakKind::Variant}},
    PhraseRow{"nextline", "", {"next line", LineBreakKind::Variant}},
    PhraseRow{"nuparagraph", "", {"new paragraph", LineBreakKind::Variant}},
    PhraseRow{"newparagraph", "", {"new paragraph", LineBreakKind::Variant}},
    PhraseRow{"nextparagraph", "", {"next paragraph", LineBreakKind::Variant}},
    PhraseRow{"nu", "line", {"new line", LineBreakKind::Variant}},
    PhraseRow{"nu", "paragraph", {"new paragraph", LineBreakKind::Variant}},
    PhraseRow{"new", "line", {"new line", LineBreakKind::Plain}},
    PhraseRow{"new", "paragraph", {"new paragraph", LineBreakKind::Plain}},
    PhraseRow{"next", "line", {"next line", LineBreakKind::Plain}},
    PhraseRow{"next", "paragraph", {"next paragraph", LineBreakKind::Plain}},
    PhraseRow{"line", "break", {"line break", LineBreakKind::Plain}},
};

}  // namespace

std::optional<LineBreakMatch> match_line_break_phrase(std::string_view first, std::optional<std::string_view> second) {
  // Every form starts with n or l once hyphens are ignored, so most words stop here.
  const std::size_t lead = first.find_first_not_of('-');
  if (lead == std::string_view::npos) return std::nullopt;
  const char initial = text::ascii_lower(first[lead]);
  if (initial != 'n' && initial != 'l') return std::nullopt;
  // "Next-Paragraph" becomes "nextparagraph" here and meets its single-word row.
  const std::string a = text::ascii_lowercase(text::replace_char(first, U'-', ""));
  std::string b;
  if (second) {
    // Without this, "new-" followed by "line" would lose its hyphen and pass as the plain phrase.
    if (first.find('-') != std::string_view::npos || second->find('-') != std::string_view::npos) {
      return std::nullopt;
    }
    b = text::ascii_lowercase(*second);
    // An empty second word would equal the empty column of the single-word rows, so "newline" plus
    // "" would match as one word.
    if (b.empty()) return std::nullopt;
  } else if (a.empty()) {
    return std::nullopt;
  }
  for (const PhraseRow& row : kBreakPhrases) {
    if (row.first == a && row.second == b) return row.result;
  }
  return std::nullopt;
}

std::optional<std::string> next_normalized_word(WordReader& reader) {
  if (reader.reads_left_ == 0) return std::nullopt;
  const std::string_view text = reader.text_;
  const std::size_t begin = utf8::skip_forward(text, reader.pos_, text::is_white_space);
  if (begin >= text.size()) {
    // Trailing white space is passed over without spending a read.
    reader.pos_ = text.size();
    return std::nullopt;
  }
  const std::size_t end = utf8::skip_forward(text, begin, [](char32_t ch) { return !text::is_white_space(ch); });
  reader.pos_ = end;
  // A word of punctuation alone also costs a read and comes back as an empty string, which differs
  // from the absent result at the end.
  --reader.reads_left_;
  return text::ascii_lowercase(text::trim_to_alphanumeric(text.substr(begin, end - begin)));
}

}  // namespace ferrowhistle::cleanup
