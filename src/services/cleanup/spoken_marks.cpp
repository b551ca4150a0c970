/*
 * Pairs each spoken phrase with the text it writes and its trait bits in one constant table, and
 * answers questions about that table by scanning it from the top. The lookups differ in
 * strictness: some need the exact bytes, others ignore ASCII case, and not all ask for a word
 * edge. The remaining functions read the text on either side of a position. No state is kept, and
 * returned word views point into the caller's text, which must outlive them.
 */
#include "services/cleanup/spoken_marks.h"

#include <algorithm>
#include <array>

#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

// Tried in this order at each position: longer phrases first where one contains another.
constexpr std::array<SpokenMark, 51> kSpokenMarks{{
    {"new paragraph", "\n\n", true, kNamesThing | kPlainBreak | kCompounds | kBeforeFunctionWords},
    {"next paragraph", "\n\n", true, kNamesThing | kPlainBreak | kCompounds | kBeforeFunctionWords},
    {"new line", "\n", true, kNamesThing | kPlainBreak | kCompounds | kBeforeFunctionWords},
    {"next line", "\n", true, kNamesThing | kPlainBreak | kCompounds | kBeforeFunctionWords},
    {"line break", "\n", false, kNamesThing | kPlainBreak | kCompounds | kBeforeFunctionWords},
    {"new sentence", ". ", true, 0},
    {"next sentence", ". ", true, 0},
    {"end of sentence", ". ", true, 0},
    {"period", ".", true, kEndsSentence | kSentenceMark | kNounBeforeMark | kCompounds},
    {"full stop", ".", true, kEndsSentence | kSentenceMark | kNounBeforeMark},
    {"dot", ".", false, kNounBeforeMark | kNamesThing | kJoins | kCompounds | kAddressJoin},
    {"comma", ",", false, kSentenceMark | kNounBeforeMark},
    {"question mark", "?", true, kEndsSentence | kSentenceMark},
    {"exclamation point", "!", true, kEndsSentence},
    {"exclamation mark", "!", true, kEndsSentence},
    {"colon", ":", false, kSentenceMark | kNounBeforeMark | kCompounds},
    {"semicolon", ";", false, kSentenceMark | kNounBeforeMark},
    {"semi colon", ";", false, kSentenceMark | kNounBeforeMark},
    {"em dash", kSpacedEmDash, false, 0},
    {"en dash", kSpacedEnDash, false, 0},
    {"dash", kSpacedEmDash, false, kNamesThing | kCompounds | kBeforeFunctionWords | kAddressJoin},
    {"hyphen", "-", false, kJoins | kCompounds | kBeforeFunctionWords | kAddressJoin},
    {"open quote", "\"", false, kOpens},
    {"begin quote", "\"", false, kOpens},
    {"close quote", "\"", false, kCloses},
    {"end quote", "\"", false, kCloses},
    {"open single quote", "'", false, kOpens},
    {"close single quote", "'", false, kCloses},
    {"open parenthesis", "(", false, kOpens},
    {"close parenthesis", ")", false, kCloses},
    {"left paren", "(", false, kOpens},
    {"right paren", ")", false, kCloses},
    {"open bracket", "[", false, kOpens},
    {"close bracket", "]", false, kCloses},
    {"ellipsis", "...", false, kCompounds},
    {"dot dot dot", "...", false, 0},
    {"ampersand", "&", false, kSpacedSign | kCompounds},
    {"at sign", "@", false, kJoins},
    {"hashtag", "#", false, kOpens | kCompounds},
    {"hash sign", "#", false, kOpens},
    {"dollar sign", "$", false, kOpens},
    {"percent sign", "%", false, 0},
    {"percent", "%", false, kCompounds},
    {"forward slash", "/", false, kJoins},
    {"slash", "/", false, kNamesThing | kJoins | kCompounds | kBeforeFunctionWords},
    {"backslash", "\\", false, kJoins},
    {"asterisk", "*", false, kCompounds},
    {"underscore", "_", false, kJoins | kCompounds | kAddressJoin},
    {"plus sign", "+", false, kSpacedSign},
    {"equals sign", "=", false, kSpacedSign},
    {"apostrophe", "'", false, kCompounds},
}};

}  // namespace

std::span<const SpokenMark> spoken_marks() { return kSpokenMarks; }

const SpokenMark* spoken_mark_named(std::string_view phrase) {
  // The comparison is byte for byte, so "Period" or "period," finds nothing. The pointer leads
  // into the static table and stays valid for the whole run.
  const auto found = std::find_if(kSpokenMarks.begin(), kSpokenMarks.end(),
                                  [&](const SpokenMark& entry) { return entry.phrase == phrase; });
  return found == kSpokenMarks.end() ? nullptr : &*found;
}

bool is_mark_word(std::string_view word, MarkTrait trait) {
  return std::any_of(kSpokenMarks.begin(), kSpokenMarks.end(),
                     [&](const SpokenMark& entry) { return entry.has(trait) && entry.phrase == word; });
}

bool starts_with_spoken_mark(std::string_view text) {
  if (text.empty()) return false;
  const char initial = text::ascii_lower(text.front());
  return std::any_of(kSpokenMarks.begin(), kSpokenMarks.end(), [&](const SpokenMark& entry) {
    const std::size_t size = entry.phrase.size();
    // Table phrases are lowercase, so a different lowered first letter rules an entry out before
    // the longer comparison. The size test must come before text[size] is read: "period." counts,
    // "periodic" does not.
    return entry.phrase.front() == initial && text.size() >= size &&
           text::ascii_iequals(text.substr(0, size), entry.phrase) &&
           (text.size() == size || !text::is_ascii_alnum(text[size]));
  });
}

bool ends_with_mark(std::string_view text, MarkTrait trait) {
  const std::string_view trimmed = text::trim_white_space_end(text);
  return std::any_of(kSpokenMarks.begin(), kSpokenMarks.end(), [&](const SpokenMark& entry) {
    const std::string_view phrase = entry.phrase;
    // For "a colon " the trimmed size is 7 and the phrase size 5, so the byte at 1, a space, is
    // the edge. In "semicolon" the byte at 3 is a letter and the "colon" entry fails, though the
    // "semicolon" entry can still match.
    return entry.has(trait) && trimmed.size() >= phrase.size() &&
           text::ascii_iequals(trimmed.substr(trimmed.size() - phrase.size()), phrase) &&
           (trimmed.size() == phrase.size() || !text::is_ascii_alnum(trimmed[trimmed.size() - phrase.size() - 1]));
  });
}

bool starts_with_mark(std::string_view text, MarkTrait trait) {
  // No word edge is asked for, so "dashboard" matches through "dash" when the trait fits.
  return std::any_of(kSpokenMarks.begin(), kSpokenMarks.end(), [&](const SpokenMark& entry) {
    return entry.has(trait) && text::ascii_istarts_with(text, entry.phrase);
  });
}

// The byte before `pos` is not looked at, so the caller must pass the start of a word: position 4
// of "semicolon" would find "colon". Entries without the trait are passed over, so "percent sign"
// asked with kCompounds answers "percent".
const SpokenMark* mark_at(std::string_view text, std::size_t pos, MarkTrait trait) {
  for (const SpokenMark& entry : kSpokenMarks) {
    const std::size_t end = pos + entry.phrase.size();
    if (entry.has(trait) && end <= text.size() &&
        text::ascii_iequals(text.substr(pos, entry.phrase.size()), entry.phrase) &&
        (end == text.size() || !text::is_ascii_alnum(text[end]))) {
      return &entry;
    }
  }
  return nullptr;
}

// The count starts at 1 for the word the caller has already read. For "dot dot, dot" with `end` 3,
// the first round starts at 4 and ends at 7, the second skips ", " to 9 and ends at 12, giving a
// count of 3; the third finds no word and stops.
DotSeries dot_series_from(std::string_view text, std::size_t end) {
  DotSeries series{1, end};
  for (bool more = true; more;) {
    more = false;
    const std::size_t pos = skip_bytes(text, series.end, "\t ,-.");
    for (const std::string_view word : {"period", "full stop", "dot"}) {
      const std::size_t word_end = pos + word.size();
      if (text::ascii_istarts_with(text.substr(pos), word) &&
          (word_end == text.size() || !text::is_ascii_alnum(text[word_end]))) {
        ++series.count;
        series.end = word_end;
        more = true;
        break;
      }
    }
  }
  return series;
}

bool is_word_char(char32_t ch) { return text::is_alphanumeric(ch); }

bool is_word_edge(char32_t ch) { return ch == U'\x02' || ch == U'\x03' || is_word_char(ch); }

bool first_char_is_lowercase(std::string_view text) {
  return !text.empty() && text::is_lowercase(utf8::char_at(text, 0).ch);
}

std::string_view strip_non_word(std::string_view text) {
  const auto other = [](char32_t ch) { return !is_word_char(ch); };
  const std::size_t begin = utf8::skip_forward(text, 0, other);
  const std::size_t end = utf8::skip_backward(text, text.size(), other);
  // For "--" the forward scan ends at 2 and the backward one at 0; without the test the length
  // would wrap around.
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

std::string_view strip_non_word_end(std::string_view text) {
  return text.substr(0, utf8::skip_backward(text, text.size(), [](char32_t ch) { return !is_word_char(ch); }));
}

bool is_one_of(char ch, std::string_view set) { return set.find(ch) != std::string_view::npos; }

// Works on bytes, so `set` should hold ASCII characters; a multi-byte one could match part of
// another character. A `pos` at or past the end comes back unchanged.
std::size_t skip_bytes(std::string_view text, std::size_t pos, std::string_view set) {
  while (pos < text.size() && is_one_of(text[pos], set)) ++pos;
  return pos;
}

bool after_boundary(std::string_view before, std::string_view marks, bool empty_counts) {
  const std::string_view trimmed = text::trim_white_space_end(before);
  // Text of white space alone takes this path even when it holds a line feed, so `empty_counts`
  // decides there too.
  if (trimmed.empty()) return empty_counts;
  // The line feed must be sought in the tail that trimming removed, since trimmed.back() can no
  // longer be one: "Dear Ann\n" passes here with no mark after the name.
  if (before.substr(trimmed.size()).find('\n') != std::string_view::npos) return true;
  return is_one_of(trimmed.back(), marks);
}

std::vector<std::string_view> words_before(std::string_view text, std::size_t pos, std::size_t limit) {
  std::vector<std::string_view> words;
  std::string_view rest = text.substr(0, pos);
  while (words.size() < limit) {
    const std::string_view word = text::last_white_space_word(rest);
    if (word.empty()) break;
    words.push_back(word);
    // The word is a view into `rest`, so the pointer difference is its offset: in "send it " the
    // word "it" sits at 5, and cutting there leaves "send " for the next round.
    rest = rest.substr(0, static_cast<std::size_t>(word.data() - rest.data()));
  }
  std::reverse(words.begin(), words.end());
  return words;
}

std::vector<std::string_view> words_after(std::string_view text, std::size_t pos, std::size_t limit) {
  std::vector<std::string_view> words;
  // substr throws when its start lies past the end, so `pos` is clamped; a `pos` at the end gives
  // no words.
  std::string_view rest = text.substr(std::min(pos, text.size()));
  while (words.size() < limit) {
    const std::string_view word = text::first_white_space_word(rest);
    if (word.empty()) break;
    words.push_back(word);
    rest = rest.substr(static_cast<std::size_t>(word.data() - rest.data()) + word.size());
  }
  return words;
}

}  // namespace ferrowhistle::cleanup
