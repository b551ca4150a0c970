/*
 * Checks how spoken formatting commands become written form, and how often the same words must be
 * left alone because they are ordinary speech. Most tables pass a fixture lexicon, since several
 * decisions depend on whether a word is English; a short smoke test uses the default one. The
 * no-space splitter is tested by itself as well as through the full formatting call. The last two
 * tests cover the matcher for line break phrases and the word reader with its read limit.
 */
#include "services/cleanup/spoken_formatting.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_lexicon.h"
#include "services/cleanup/break_phrases.h"

namespace ferrowhistle::cleanup {
namespace {

using testing::fixture_lexicon;

// Shared by the formatting and the splitting tables; expected is the whole output, spaces
// included.
struct FormattingCase {
  const char* input;
  const char* expected;
};

// Leaves a space after the last word too, so a following phrase can be appended directly. A count
// of 0 gives an empty string.
std::string words(int count, const char* word) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(word) + " ";
  return out;
}

// Rows that stay unchanged matter as much as the others: "please cap john" is a command, "we cap
// john" is not. Joining letters also looks at position: "type B no space c" gives "type bc", but
// at the start of the text or after "hello." the capital stays and the result is "Bc". Joins can
// follow one another, as "a-nospace b-nospace c" becomes "abc".
TEST(SpokenFormatting, RulesAgainstFixtureLexicon) {
  const FormattingCase cases[] = {
      // "cap" before a word, only in a command position.
      {"please cap john", "please John"},
      {"the salary cap rate", "the salary cap rate"},
      {"a cap", "a cap"},
      {"cap, smith", "Smith"},
      {"we cap john", "we cap john"},        // blocked by the word before
      {"1999 cap john", "1999 cap john"},    // a number before blocks too
      {"done. cap john", "done. John"},      // after a sentence end
      {"cap rates rose", "cap rates rose"},  // blocked by the word after
      // "cap" run together with the word.
      {"send to capJohn", "send to John"},
      {"cap-John.", "John."},
      {"cap-john", "cap-john"},
      {"capable", "capable"},
      {"capsize", "capsize"},
      {"(capJohn)", "(John)"},
      {"capJOHN", "capJOHN"},   // no lowercase after the first letter
      {"capreview", "Review"},  // lowercase rest that is an English word
      // "all caps".
      {"all caps urgent", "URGENT"},
      {"type in all caps please", "type in all caps please"},
      {"in all caps urgent", "in all caps urgent"},
      {"all-caps claim now", "CLAIM now"},
      {"the all caps NASA REPORT", "the NASA report"},  // acronym after an article
      {"the all caps nasa report", "the all caps nasa report"},
      {"all caps urgent Please Review Report", "URGENT please review report"},
      {"all caps urgent Please Review. Later Words", "URGENT please review. Later Words"},
      {"all caps urgent Please Review Smith", "URGENT Please Review Smith"},
      {"all caps urgent Please March", "URGENT Please March"},
      // "caps on" ... "caps off".
      {"caps on hello world caps off.", "HELLO WORLD."},
      {"say caps on hello caps-off! now", "say HELLO! now"},
      {"caps on hello\nworld caps off", "caps on hello\nworld caps off"},
      {"the caps on hello caps off", "the caps on hello caps off"},
      // "no space" and its run-together forms.
      {"type B no space c", "type bc"},
      {"B no space c", "Bc"},
      {"hello. B no space c", "hello. Bc"},
      {"there's no space left", "there's no space left"},
      {"john no space smith", "johnsmith"},
      {"john no space there", "john no space there"},
      {"type Bno space c", "type bc"},
      {"john nospace smith", "johnsmith"},
      {"john. nospace smith", "john. nospace smith"},
      {"well-nospace done", "welldone"},
      {"a-nospace b-nospace c", "abc"},
      {"well-no-space done", "welldone"},
      // Whitespace is kept exactly; only the gate word inside another word.
      {"  Captain\tSmith \n", "  Captain\tSmith \n"},
      {"", ""},
      {" \t\n ", " \t\n "},
  };
  for (const FormattingCase& c : cases) {
    EXPECT_EQ(apply_spoken_formatting(c.input, fixture_lexicon()), c.expected) << c.input;
  }
}

TEST(SpokenFormatting, CapsOnNeedsItsCloseWithinFortyOneWords) {
  const std::string close_enough = "caps on " + words(41, "a") + "caps off";
  // Written as 40 words plus a last "A", because the space before "caps off" goes together with
  // the phrase.
  EXPECT_EQ(apply_spoken_formatting(close_enough, fixture_lexicon()), words(40, "A") + "A");
  const std::string too_far = "caps on " + words(42, "a") + "caps off";
  // One word more and the opening phrase counts as plain text, so the entire input comes back,
  // "caps on" included.
  EXPECT_EQ(apply_spoken_formatting(too_far, fixture_lexicon()), too_far);
}

// This step only separates the run-together command and joins nothing: "emailnospace" becomes
// "email no space". What stands before "nospace" must be an English word or a single letter, or
// the word stays as it is. Double spaces and tabs between words survive.
TEST(SpokenFormatting, SplitNoSpaceForms) {
  const FormattingCase cases[] = {
      {"nospace,", "no space,"},
      {"NoSpace", "no space"},
      {"email-nospace", "email no space"},
      {"emailnospace", "email no space"},  // prefix is an English word
      {"bnospace", "b no space"},          // a single letter
      {"xqznospace", "xqznospace"},        // prefix not a word
      {"abnospace", "abnospace"},          // two letters
      {"well  nospace\tdone", "well  no space\tdone"},
      {"no space here", "no space here"},
      {"\"nospace\"", "\"nospace\""},  // head keeps the leading quote
  };
  for (const FormattingCase& c : cases) {
    EXPECT_EQ(split_no_space_forms(c.input, fixture_lexicon()), c.expected) << c.input;
  }
}

// Leaves out the lexicon argument, so these calls run with the default word list and not the
// fixture.
TEST(SpokenFormatting, EmbeddedLexiconSmoke) {
  EXPECT_EQ(apply_spoken_formatting("please cap john"), "please John");
  EXPECT_EQ(split_no_space_forms("nospace"), "no space");
}

TEST(BreakPhrases, MatchLineBreakPhrase) {
  // In rows without a phrase the kind is never compared, and Plain only fills the field.
  struct BreakCase {
    const char* first;
    const char* second;  // nullptr: one word
    const char* phrase;  // nullptr: no match
    LineBreakKind kind;
  };
  using enum LineBreakKind;
  // Variant marks a phrase written as one word, with a hyphen or with "nu"; Plain marks the
  // ordinary two words. A one-word form matches only when no second word is given, so "newline"
  // with "x" finds nothing. Case is ignored, but a stray hyphen as in "new-" prevents the match.
  // The phrase returned is the normal spelling in each case: "NuLine" gives "new line".
  const BreakCase cases[] = {
      {"newline", nullptr, "new line", Variant},
      {"NuLine", nullptr, "new line", Variant},
      {"new-line", nullptr, "new line", Variant},
      {"nu-line", nullptr, "new line", Variant},
      {"nextline", nullptr, "next line", Variant},
      {"newparagraph", nullptr, "new paragraph", Variant},
      {"nuparagraph", nullptr, "new paragraph", Variant},
      {"nextparagraph", nullptr, "next paragraph", Variant},
      {"nu", "line", "new line", Variant},
      {"NU", "Paragraph", "new paragraph", Variant},
      {"new", "line", "new line", Plain},
      {"Next", "LINE", "next line", Plain},
      {"new", "paragraph", "new paragraph", Plain},
      {"next", "paragraph", "next paragraph", Plain},
      {"line", "break", "line break", Plain},
      {"linebreak", nullptr, nullptr, Plain},
      {"", nullptr, nullptr, Plain},
      {"new", nullptr, nullptr, Plain},
      {"new-", "line", nullptr, Plain},
      {"new", "line-", nullptr, Plain},
      {"newline", "x", nullptr, Plain},
  };
  for (const BreakCase& c : cases) {
    // The null check has to come before the conversion, because building a string_view from a null
    // pointer is undefined.
    const auto second = c.second ? std::optional<std::string_view>(c.second) : std::nullopt;
    const auto match = match_line_break_phrase(c.first, second);
    if (c.phrase == nullptr) {
      EXPECT_FALSE(match.has_value()) << c.first;
      // There is no match to look into, so the row must not reach the member checks below.
      continue;
    }
    // ASSERT rather than EXPECT, since the next lines read through the optional and that is
    // undefined when it is empty.
    ASSERT_TRUE(match.has_value()) << c.first;
    EXPECT_EQ(match->phrase, c.phrase) << c.first;
    EXPECT_EQ(match->kind, c.kind) << c.first;
  }
}

TEST(BreakPhrases, NextNormalizedWordHonoursTheReadLimit) {
  // The limit counts words as they stand in the text, so "(Hello),", "--" and the third word use
  // up all 3, even though "--" cleans to an empty string. The "x" is never read, and the fourth
  // call returns nullopt with text still left.
  WordReader reader("  (Hello), -- W\xC3\x96rld!  x", 3);
  EXPECT_EQ(next_normalized_word(reader), "hello");
  EXPECT_EQ(next_normalized_word(reader), "");
  EXPECT_EQ(next_normalized_word(reader), "w\xC3\x96rld");  // ASCII lowercasing only
  EXPECT_EQ(next_normalized_word(reader), std::nullopt);

  // Here the text ends before the limit of 5. The result is the same nullopt, so a caller cannot
  // tell from it which of the two ended the reading.
  WordReader short_text("one", 5);
  EXPECT_EQ(next_normalized_word(short_text), "one");
  EXPECT_EQ(next_normalized_word(short_text), std::nullopt);
}

}  // namespace
}  // namespace ferrowhistle::cleanup
