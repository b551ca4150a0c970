// Whole dictations through the two passes in the order the clean-up chain runs them: the
// no-space split early, spoken punctuation (which ends with the formatting pass) later.
#include <gtest/gtest.h>

#include <string>

#include "fixture_lexicon.h"
#include "services/cleanup/break_phrases.h"
#include "services/cleanup/spoken_formatting.h"
#include "services/cleanup/spoken_punctuation.h"
#include "support/random_text.h"
#include "util/text_case.h"
#include "util/text_replace.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

using testing::fixture_lexicon;

// Feeds the result of the no-space split straight into the spoken punctuation pass, with the same
// lexicon for both. The split has to come first: in "emailnospace address" the command is glued to
// the word before it, and the later pass sees only what the split hands over. The expected end
// result there is "emailaddress".
std::string run_chain(std::string_view text) {
  // The inner call finishes before the outer one starts, and its temporary string lives until the
  // outer call has returned.
  return apply_spoken_punctuation(split_no_space_forms(text, fixture_lexicon()), fixture_lexicon());
}

TEST(SpokenCommandsChain, ComposedDictations) {
  // One dictation and the exact text the chain must give for it, line breaks and capitals
  // included.
  struct Case {
    const char* spoken;
    const char* written;
  };
  // Several rows pin down when a command word stays an ordinary word. "period" becomes a full stop
  // in "the file period" and "hello period B", but is kept in "the waiting period ended" and "the
  // waiting period, then". The rows also fix the capitals: "please" and "thanks" get one after a
  // line or paragraph break, while "please" after a mere comma stays small.
  const Case cases[] = {
      {"dear john comma new line please cap smith review the file period", "dear john,\nPlease Smith review the file."},
      {"send it to john nospace smith at example dot com", "send it to johnsmith@example.com"},
      {"caps on urgent claim caps off comma please call back new paragraph thanks",
       "URGENT CLAIM, please call back\n\nThanks"},
      {"the policy number is all caps abc new line the waiting period ended",
       "the policy number is ABC\nThe waiting period ended"},
      {"hello period B no space c", "hello. Bc"},
      {"Recolon claim emailnospace address", "Re: claim emailaddress"},
      {"the waiting period, then new sentence all caps ok", "the waiting period, then. OK"},
      // Invalid bytes come out as U+FFFD; the commands around them still work.
      {"bad \xC3 byte comma x", "bad \xEF\xBF\xBD byte, x"},
  };
  // A mismatch does not end the loop, so one run reports each broken row, with its dictation as
  // the label.
  for (const Case& c : cases) EXPECT_EQ(run_chain(c.spoken), c.written) << c.spoken;
}

// Random input, including invalid UTF-8, must never crash a pass and must come out valid.
const test::RandomTextRecipe kRecipe{.pieces = {"cap",
                                                "caps",
                                                "on",
                                                "off",
                                                "caps-off.",
                                                "all",
                                                "no",
                                                "space",
                                                "nospace",
                                                "-nospace",
                                                "capJohn",
                                                "comma",
                                                "period",
                                                "dot",
                                                "full stop",
                                                "new",
                                                "line",
                                                "newline",
                                                "nu",
                                                "paragraph",
                                                "dear",
                                                "kamaa",
                                                "kham",
                                                "a",
                                                "the",
                                                "waiting",
                                                "colon",
                                                "dash",
                                                "open",
                                                "quote",
                                                "Recolon",
                                                "wait",
                                                "\xC3\x9F",
                                                "\xC4\xB0",
                                                "\xCE\xA3",
                                                "\xF0\x9F\x98\x80",
                                                "\xE2\x80\xA8",
                                                ",",
                                                ".",
                                                "'",
                                                "-",
                                                "\xE2\x80\x99",
                                                "1",
                                                "A"},
                                     .gaps = {" ", " ", " ", "  ", "\t", "\n", "", "\xC2\xA0"},
                                     .max_parts = 24,
                                     .raw_bytes_percent = 10};

// Runs each pass alone on the raw input and then the two in sequence, so a pass must cope with
// text that no earlier pass has tidied.
TEST(SpokenCommandsChain, RandomInputGivesValidText) {
  test::RandomText random(20240611u, kRecipe);
  for (int i = 0; i < 4000; ++i) {
    const std::string input = random.next();
    const std::string split = split_no_space_forms(input, fixture_lexicon());
    // Spoken punctuation already ends with this formatting pass. Calling it directly also
    // exercises it on text whose punctuation words are still unconverted.
    const std::string formatted = apply_spoken_formatting(input, fixture_lexicon());
    const std::string punctuated = apply_spoken_punctuation(input, fixture_lexicon());
    const std::string chained = run_chain(input);
    // The first invalid result stops the test. The label is the loop index, which counts inputs
    // from the constant seed above.
    ASSERT_TRUE(utf8::is_valid(split)) << i;
    ASSERT_TRUE(utf8::is_valid(formatted)) << i;
    ASSERT_TRUE(utf8::is_valid(punctuated)) << i;
    ASSERT_TRUE(utf8::is_valid(chained)) << i;
    // Without "nospace" in any letter case, the split has nothing to do. The whole input is
    // searched rather than the chosen pieces, because an empty gap can join "no" and "space" into
    // the command. Invalid input is left out, since its bad bytes come out replaced and the text
    // would differ for that reason alone.
    if (utf8::is_valid(input) && input.find("nospace") == std::string::npos &&
        text::ascii_lowercase(input).find("nospace") == std::string::npos) {
      // The comparison is byte for byte, so tabs, double spaces and non-breaking spaces must
      // survive too. "a no space c", with the command as two words, must also come back unchanged
      // from this pass.
      ASSERT_EQ(split, input) << i;
    }
    // The loop ends when the reader has no further word, so a reader that failed to advance would
    // hang here. A word has to be valid only when the input was. The two calls after the loop
    // discard their results and check just that odd input does not crash them.
    WordReader reader(input, 3);
    while (const auto word = next_normalized_word(reader)) ASSERT_TRUE(utf8::is_valid(*word) || !utf8::is_valid(input));
    (void)text::fold_case_chars(input);
    (void)text::replace_char(input, U'a', "\xC3\xA9");
  }
}

}  // namespace
}  // namespace ferrowhistle::cleanup
