// Whole dictations through the clean-up passes in the order the chain runs them: text expansions
// (replacement engine), command forms, spoken punctuation, self-corrections, filler words,
// punctuation and capitals, sign-off. Random input must never break any of them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixture_lexicon.h"
#include "services/cleanup/command_forms.h"
#include "services/cleanup/filler_words.h"
#include "services/cleanup/punctuation_cleanup.h"
#include "services/cleanup/replacement_engine.h"
#include "services/cleanup/self_corrections.h"
#include "services/cleanup/sign_offs.h"
#include "services/cleanup/spoken_punctuation.h"
#include "support/random_text.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

using testing::fixture_lexicon;

// Pairs of the spoken short form and its expansion, applied in this order.
const std::vector<std::pair<std::string, std::string>> kExpansions{{"brb", "be right back"}, {"pls", "please"}};

// Each pass works on the text the one before it returned, so the order of the calls is part of
// what the expected results below depend on.
std::string run_passes(std::string text) {
  // A later pair also sees the text an earlier pair has inserted. With these two entries that
  // makes no difference, as "be right back" does not contain "pls".
  for (const auto& [from, to] : kExpansions) text = apply_replacements(text, from, to, false);
  text = apply_command_forms(text);
  // Has to run before the self-corrections, which tell a retraction from ordinary words by the
  // mark after "scratch that". In "scratch that period" the word must already have become a full
  // stop by then.
  text = apply_spoken_punctuation(text, fixture_lexicon());
  text = collapse_self_corrections(text);
  text = remove_filler_words(text);
  text = clean_punctuation_and_caps(text, true);
  // Runs last because the passes before it can leave a full stop on a closing line: "best regards
  // period" must end up as "Best regards" without one.
  return format_sign_off(text);
}

TEST(CleanupPassesChain, ComposedDictations) {
  struct Case {
    const char* spoken;
    const char* written;
  };
  // In the first row "scratch that" is followed by a mark, so the Tuesday sentence goes and
  // "Monday works better." remains. In the 5 mg row "wait no" replaces the dose with 10 mg, but
  // "scratch that idea is fine" has no mark after "that" and is kept as plain words. The "pls" row
  // speaks no final period, yet its result ends with one; the empty row shows that empty text does
  // not gain one.
  const Case cases[] = {
      {"um we met on tuesday period scratch that period monday works better period", "Monday works better."},
      // After "scratch that" a spoken period is the mark, so the sentence before is retracted.
      {"we met on tuesday period scratch that period we met on monday period", "We met on monday."},
      {"the visit is on Tuesday comma no wait comma Wednesday at noon period", "The visit is on Wednesday at noon."},
      {"hi anna new line um the pdf is attached period new line best regards period",
       "Hi anna\nThe PDF is attached.\nBest regards"},
      {"pls call me comma you know comma i will brb", "Please call me I will be right back."},
      {"Mark comma new line basically comma i sent you the usa report period new line Anna period",
       "Mark,\nI sent you the USA report.\nAnna"},
      {"the dose is 5 mg wait no 10 mg period scratch that idea is fine",
       "The dose is 10 mg. Scratch that idea is fine."},
      {"", ""},
  };
  // The spoken text labels a failure, and the remaining rows still run.
  for (const Case& c : cases) EXPECT_EQ(run_passes(c.spoken), c.written) << c.spoken;
}

// The pieces mix correction cues, fillers, sign-off words and multi-byte characters. The gaps can
// be empty, which glues pieces into unknown words, or can carry a comma or full stop, which puts
// real marks next to the cues.
const test::RandomTextRecipe kChainRecipe{.pieces = {"scratch",
                                                     "that",
                                                     "period",
                                                     "full stop",
                                                     "let me start over",
                                                     "wait",
                                                     "weight",
                                                     "no",
                                                     "um",
                                                     "uh",
                                                     "mm",
                                                     "you know",
                                                     "basically",
                                                     "5",
                                                     "mg",
                                                     "ten",
                                                     "i",
                                                     "usa",
                                                     "urls",
                                                     "Hi",
                                                     "Best regards",
                                                     "Anna",
                                                     "Mark",
                                                     "you",
                                                     "done",
                                                     "\xC3\x9F",
                                                     "\xC4\xB0",
                                                     "\xCE\xA3",
                                                     "\xCF\x82",
                                                     "\xF0\x9F\x98\x80",
                                                     "\xE2\x80\x99",
                                                     ",",
                                                     ".",
                                                     "!",
                                                     "?",
                                                     ";",
                                                     ":",
                                                     "'",
                                                     "-",
                                                     "btw",
                                                     "\xC3\x84rger",
                                                     "A"},
                                          .gaps = {" ", " ", " ", "  ", "\t", "\n", "", ", ", ". "},
                                          .max_parts = 30,
                                          .raw_bytes_percent = 12};

// Checks the passes one by one as well as chained, because in the chain an early pass could tidy
// away the very input that would upset a later one.
TEST(CleanupPassesChain, RandomInputGivesValidText) {
  test::RandomText random(7351u, kChainRecipe);
  for (int i = 0; i < 5000; ++i) {
    const std::string input = random.next();
    // Each entry starts from the same untouched input. The replacement calls use search words
    // taken from outside the expansion table, two of them with multi-byte characters, and the
    // punctuation pass runs with both values of its flag.
    const std::string outputs[] = {
        apply_replacements(input, "btw", "by the way", false),
        apply_replacements(input, "\xC3\xA4rger", "\xC3\x9F", false),
        apply_replacements(input, "\xCF\x82", "x", true),
        apply_command_forms(input),
        collapse_self_corrections(input),
        remove_filler_words(input),
        clean_punctuation_and_caps(input, true),
        clean_punctuation_and_caps(input, false),
        format_sign_off(input),
        run_passes(input),
    };
    // The label gives both the index and the input, so a failing text can be copied into a case of
    // its own.
    for (const std::string& out : outputs) ASSERT_TRUE(utf8::is_valid(out)) << i << ": " << input;
    // The sign-off pass removes at most one full stop and changes nothing else.
    if (utf8::is_valid(input)) {
      // Works on the raw input, not on the chained result, so a change in length can come from
      // this pass alone. Invalid input is skipped because the output must be valid and so cannot
      // equal it.
      const std::string signed_off = format_sign_off(input);
      // A full stop is one byte in UTF-8, so a removed one shortens the text by exactly one: "Best
      // regards." has 13 bytes and "Best regards" has 12. The one is added to the output size
      // rather than taken from the input size, which would wrap around for empty input.
      ASSERT_TRUE(signed_off == input || (signed_off.size() + 1 == input.size())) << i;
    }
  }
}

}  // namespace
}  // namespace ferrowhistle::cleanup
