#pragma once
// The table of spoken marks and breaks ("comma", "new line", "open quote" ...): the text each
// writes and what else it is, and the small readers of the text around a mark that the files of
// the spoken-punctuation pass share.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace ferrowhistle::cleanup {

// What a spoken mark is besides the text it writes: each a column of the table.
enum MarkTrait : unsigned {
  kEndsSentence = 1U << 0,    // the clause after it is another sentence's
  kSentenceMark = 1U << 1,    // writes a sentence mark: a mark word right before it is the noun
  kNounBeforeMark = 1U << 2,  // the noun right before a sentence mark ("a perforated colon period")
  kNamesThing = 1U << 3,      // after an adjective or a noun, the noun ("a long slash", "a water line break")
  kPlainBreak = 1U << 4,      // a line or paragraph break
  kOpens = 1U << 5,           // opens a stretch, or a sign written before a word ("$500"): spaced outside
  kCloses = 1U << 6,          // closes a stretch
  kSpacedSign = 1U << 7,      // a sign between two words, spaced both sides ("Smith & Jones")
  kJoins = 1U << 8,           // joins two words with no space ("well-known", "acme.com")
  kCompounds = 1U << 9,       // a word before a trailing noun ("colon cancer", "dash board")
  // A mark, not a compound, before a function word ("and slash or"); after a spoken break a
  // function word opens the next line ("new line from colon Mike Lee").
  kBeforeFunctionWords = 1U << 10,
  kAddressJoin = 1U << 11,  // read between the labels of a spoken address
};

struct SpokenMark {
  std::string_view phrase;
  std::string_view mark;
  bool capitalize_next;
  unsigned traits;

  bool has(MarkTrait trait) const { return (traits & trait) != 0; }
};

inline constexpr std::string_view kSpacedEmDash = " \xE2\x80\x94 ";
inline constexpr std::string_view kSpacedEnDash = " \xE2\x80\x93 ";

// Every spoken mark, in the order they are tried at a position: longer phrases first where one
// contains another.
std::span<const SpokenMark> spoken_marks();
// The mark whose phrase is exactly this ("period", "new line"), if any.
const SpokenMark* spoken_mark_named(std::string_view phrase);

// The phrase of a mark with the trait, exactly ("period", "new line").
bool is_mark_word(std::string_view word, MarkTrait trait);
// Whether the text begins with one of the spoken mark phrases ("period", "new line" ...) as a
// whole word, ASCII case ignored; whether the phrase would be taken as a command is not asked.
bool starts_with_spoken_mark(std::string_view text);
// Whether the text ends with the phrase of a mark with the trait, as whole words, ASCII case
// ignored.
bool ends_with_mark(std::string_view text, MarkTrait trait);
// Whether the text starts with the phrase of a mark with the trait (a prefix, ASCII case ignored).
bool starts_with_mark(std::string_view text, MarkTrait trait);
// The mark with the trait whose phrase starts at `pos` as a whole word, if any.
const SpokenMark* mark_at(std::string_view text, std::size_t pos, MarkTrait trait);
// How many of "period", "full stop" and "dot" follow each other from a first one ending at
// `end`, and where the last ends.
struct DotSeries {
  std::size_t count;
  std::size_t end;
};
DotSeries dot_series_from(std::string_view text, std::size_t end);

// Letters and digits make words; everything else stands between them.
bool is_word_char(char32_t ch);
// A word character, or the edge of a placeholder token, which stands for a word.
bool is_word_edge(char32_t ch);
bool first_char_is_lowercase(std::string_view text);
// The text without the non-word characters around it / at its end.
std::string_view strip_non_word(std::string_view text);
std::string_view strip_non_word_end(std::string_view text);
bool is_one_of(char ch, std::string_view set);
// The first position from `pos` on whose byte is not in `set`.
std::size_t skip_bytes(std::string_view text, std::size_t pos, std::string_view set);
// The text before a position ends a clause or line: trailing whitespace that holds a line feed,
// or one of the clause marks before it. An empty text counts as a boundary when asked to.
bool after_boundary(std::string_view before, std::string_view marks, bool empty_counts);

inline constexpr std::string_view kClauseMarks = "\n!,.:;?";

// The white-space words next to a position, at most `limit` of them, in text order: the last ones
// before `pos`, the first ones from `pos` on. A question about one mark reads this window, never
// the whole take.
std::vector<std::string_view> words_before(std::string_view text, std::size_t pos, std::size_t limit);
std::vector<std::string_view> words_after(std::string_view text, std::size_t pos, std::size_t limit);

}  // namespace ferrowhistle::cleanup
