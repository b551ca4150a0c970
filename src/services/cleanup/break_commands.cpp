/*
 * Finds spoken line-break commands in a text and rewrites the Variant ones to the phrase their
 * match supplies, when the words around them suggest a command. The text is cut into words, the
 * words are matched singly or in pairs, and matches with only white space between them are judged
 * together as one group. Positions are byte offsets into the input, kept in ascending order so
 * that the output can be assembled in one forward pass. Text outside the accepted Variant matches
 * is copied unchanged.
 */
#include "services/cleanup/break_commands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "services/cleanup/break_phrases.h"
#include "services/cleanup/sentence_words.h"
#include "services/cleanup/spoken_marks.h"
#include "services/cleanup/trailing_words.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

// Verbs that name or write a word: a break after them is that word ("insert newline").
constexpr std::array<std::string_view, 15> kNamingVerbs{"use",   "uses",   "used",    "using",  "type",
                                                        "types", "insert", "inserts", "add",    "adds",
                                                        "says",  "said",   "means",   "called", "named"};

// Words after a run-together break command that make it a name ("the newline character", "Newline
// Studios"); their plurals count too.
constexpr std::array<std::string_view, 21> kTrailingNames{
    "character", "char", "separator", "delimiter", "escape",  "sequence", "product",
    "team",      "inc",  "llc",       "ltd",       "corp",    "company",  "group",
    "studio",    "app",  "brand",     "store",     "account", "project",  "software"};

// A half-open byte range: end is the offset just past the last byte.
struct Span {
  std::size_t begin;
  std::size_t end;
};

struct FoundBreak {
  Span span;
  LineBreakMatch match;
};

// The word must not be empty, as front() and back() need a character; cut_break_words yields no
// empty spans.
bool hyphen_edged(std::string_view word) { return word.front() == '-' || word.back() == '-'; }

std::vector<Span> cut_break_words(std::string_view text) {
  std::vector<Span> words;
  // Counting the hyphen as part of a word keeps "new-line" in one span, to be matched whole, and
  // leaves a stray edge hyphen visible to hyphen_edged.
  const auto word_or_hyphen = [](char32_t ch) { return ch == U'-' || is_word_char(ch); };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = utf8::skip_forward(text, pos, word_or_hyphen);
    if (end > pos) {
      words.push_back({pos, end});
      pos = end;
    } else {
      pos = utf8::char_at(text, pos).end();
    }
  }
  return words;
}

// Tries a pair of words before the single word at each position. Matched words are consumed, so
// results never overlap and come out in text order, which grouping and copying rely on.
std::vector<FoundBreak> find_break_commands(std::string_view text) {
  const std::vector<Span> words = cut_break_words(text);
  const auto word_at = [&](std::size_t k) { return text.substr(words[k].begin, words[k].end - words[k].begin); };
  std::vector<FoundBreak> found;
  for (std::size_t k = 0; k < words.size();) {
    const std::string_view word = word_at(k);
    if (hyphen_edged(word)) {
      ++k;
      continue;
    }
    if (k + 1 < words.size()) {
      const std::string_view gap = text.substr(words[k].end, words[k + 1].begin - words[k].end);
      const std::string_view next = word_at(k + 1);
      // Only plain spaces may separate a pair; a comma, tab or line feed between the words rules
      // it out.
      if (gap.find_first_not_of(' ') == std::string_view::npos && !hyphen_edged(next)) {
        if (const auto match = match_line_break_phrase(word, next)) {
          found.push_back({{words[k].begin, words[k + 1].end}, *match});
          k += 2;
          continue;
        }
      }
    }
    if (const auto match = match_line_break_phrase(word, std::nullopt)) {
      found.push_back({words[k], *match});
    }
    ++k;
  }
  return found;
}

// Decides whether a group of adjacent break commands was meant as commands.
bool group_is_command(std::string_view text, std::span<const FoundBreak> group) {
  const std::size_t begin = group.front().span.begin;
  const std::size_t end = group.back().span.end;
  const std::string_view before = text.substr(0, begin);
  const std::string_view after = text.substr(end);
  const bool boundary = after_boundary(before, kClauseMarks, true);

  std::optional<std::string> previous;  // P
  // At a boundary this stays unset, which switches off the later tests on the preceding word.
  if (!boundary) previous = text::lowercase_full(strip_non_word(text::last_white_space_word(before)));
  std::optional<std::string> next;  // N
  std::string_view next_written;
  // The next word counts only after a space directly behind the group. In "Newline, team" the
  // comma leaves it unset, so "team" cannot mark a name.
  if (!after.empty() && after.front() == ' ') {
    next_written = text::first_white_space_word(after.substr(1));
    if (!next_written.empty()) next = text::lowercase_full(strip_non_word_end(next_written));
  }

  // Being forced skips only the letter-case tests below; the word and punctuation tests that
  // follow them still apply.
  const bool forced =
      (previous && is_mark_word(*previous, kSentenceMark)) || text::ascii_istarts_with(text.substr(begin), "nu ");
  const bool lowercase_start = !before.empty() && !boundary && first_char_is_lowercase(text.substr(begin));
  // The check that next is set must precede front(): next is set only when next_written has a
  // character.
  const bool next_starts_low =
      after_boundary(before, "\n!.?", true) && next &&
      (first_char_is_lowercase(next_written) || (next_written.front() >= '0' && next_written.front() <= '9'));
  const bool previous_starts_low = !boundary && first_char_is_lowercase(text::last_white_space_word(before));
  const std::string_view rest = text::trim_white_space_start(after);
  // The group ends a clause when nothing follows, when a sentence mark follows, or when a comma is
  // followed by a word that opens a clause.
  bool clause_end = rest.empty() || is_one_of(rest.front(), "!.?");
  if (!clause_end && rest.front() == ',') {
    const std::string word = text::lowercase_full(strip_non_word_end(text::first_white_space_word(rest.substr(1))));
    clause_end = opens_clause(word);
  }

  // A lowercase start inside a clause rejects a group of any size. The other two signs count only
  // against a lone command, so two in a row are not rejected for a lowercase word after them.
  if (!forced && (lowercase_start || (group.size() == 1 && (next_starts_low || (clause_end && previous_starts_low))))) {
    return false;
  }
  // After such a word the break is being talked about: in "insert Newline" the verb is listed, so
  // the group is left as written.
  if (previous && (opens_noun_phrase(*previous) || is_preposition(*previous) || is_auxiliary(*previous) ||
                   opens_clause(*previous) || text::contains_word(kNamingVerbs, *previous))) {
    return false;
  }
  if (next && (is_trailing_noun_word(*next) || is_auxiliary(*next) || listed_or_plural(kTrailingNames, *next))) {
    return false;
  }
  if (!after.empty()) {
    // A character attached directly to the group makes it part of a longer token, as in
    // "Newline's" or "Newline/tab". The next-word test misses these because no space follows.
    const char32_t following = utf8::char_at(after, 0).ch;
    if (following == U'\'' || following == U'-' || following == U'/' || following == U'@' || following == U'_' ||
        following == U'\u2019') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string normalize_fused_break_commands(std::string_view text) {
  const std::vector<FoundBreak> found = find_break_commands(text);
  // Matches of other kinds need no rewriting, but they stay in the list because they count towards
  // a group's size.
  const bool any_variant = std::any_of(found.begin(), found.end(),
                                       [](const FoundBreak& f) { return f.match.kind == LineBreakKind::Variant; });
  if (!any_variant) return std::string(text);

  std::string out;
  out.reserve(text.size() + 16);
  std::size_t copied = 0;
  for (std::size_t first = 0; first < found.size();) {
    std::size_t last = first + 1;
    // Extends the group while only white space lies between neighbours: "Newline newline" is one
    // group of two, "Newline. Newline" is two groups of one.
    while (last < found.size()) {
      const std::string_view gap =
          text.substr(found[last - 1].span.end, found[last].span.begin - found[last - 1].span.end);
      if (!text::trim_white_space_start(gap).empty()) break;
      ++last;
    }
    const std::span<const FoundBreak> group(found.data() + first, last - first);
    if (group_is_command(text, group)) {
      for (const FoundBreak& f : group) {
        if (f.match.kind != LineBreakKind::Variant) continue;
        // Everything up to copied is already in the output. For a first match at bytes 6 to 13,
        // bytes 0 to 6 are copied, the phrase is added and copied becomes 13.
        out.append(text.substr(copied, f.span.begin - copied));
        out.append(f.match.phrase);
        copied = f.span.end;
      }
    }
    // A rejected group leaves copied alone, so its text goes out with the next piece or with the
    // tail.
    first = last;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace ferrowhistle::cleanup
