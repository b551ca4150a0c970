// One table per step of the hallucination filter; each row gives the input, the output and the
// log lines the step writes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "services/recognition_filters/hallucination_steps.h"
#include "services/recognition_filters/silence_phrases.h"
#include "support/log_capture.h"

namespace ferrowhistle::recognition_filters {
namespace {

// One row of a step's table. Both strings are compared exactly, so spacing and punctuation that a
// step leaves behind are part of the expectation.
struct Case {
  const char* input;
  const char* expected;
  // Left out, it still demands something: the step must write no line at all for that row.
  const char* log = "";
};

// Runs one step on its own, without the steps that come before or after it in the whole filter.
// Any function that takes a view and returns a string fits, so a step is passed by its name.
void run_table(const std::function<std::string(std::string_view)>& step, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // Created inside the loop so that each row is compared with its own lines only; a capture
    // shared by all rows would add up the lines of earlier ones.
    ferrowhistle::testing::LogCapture log;
    EXPECT_EQ(step(c.input), c.expected);
    EXPECT_EQ(log.text(), c.log);
  }
}

// Sentences are compared by their words, without case or end punctuation, and the first copy stays
// as written: "We left at noon! we left at noon." keeps the exclamation mark. Three words are
// enough to count as a repeat, one is not. The log counts dropped copies, so three equal sentences
// give 2. Text with nothing to drop keeps its double spaces.
TEST(EngineHallucinationStepsTest, DropsAdjacentRepeatedSentences) {
  run_table(
      drop_repeated_sentences,
      {
          {"The cat sat on the mat. The cat sat on the mat. It slept.", "The cat sat on the mat. It slept.",
           "Sentence dedup: dropped 1 repeated sentences"},
          {"Yes. Yes. Yes.", "Yes. Yes. Yes."},  // under 3 keys
          {"We left at noon! we left at noon.", "We left at noon!", "Sentence dedup: dropped 1 repeated sentences"},
          {"One two three. One two three. One two three.", "One two three.",
           "Sentence dedup: dropped 2 repeated sentences"},
          {"A b c. D e f. A b c.", "A b c. D e f. A b c."},  // not adjacent
          {"Hi there you.  Bye now.", "Hi there you.  Bye now."},
          {"Only one sentence here", "Only one sentence here"},
      });
}

// The last sentence goes only if it begins with a listed opener and also ends in words that the
// text before it ends in. In the first row "meet" differs from "met", so the shared ending is "her
// at the station", 4 words, while the whole tail has 11. The paperwork row has an opener but no
// shared ending, and the last row has no earlier sentence to compare with, so both stay. The space
// before a removed tail goes with it.
TEST(EngineHallucinationStepsTest, StripsSuspiciousTailSentence) {
  run_table(
      strip_suspicious_tail_sentence,
      {
          {"I met her at the station. And the next step was to meet her at the station", "I met her at the station.",
           "Stripped suspicious tail sentence (11 words) with repeated 4-word suffix"},
          {"The plan works. As a result the plan works.", "The plan works.",
           "Stripped suspicious tail sentence (6 words) with repeated 3-word suffix"},
          {"I met her at the station. Then I went to meet her at the station",
           "I met her at the station. Then I went to meet her at the station"},  // no opener
          {"Done. We will be able", "Done. We will be able"},                    // tail too short
          {"Go now. The next step is paperwork", "Go now. The next step is paperwork"},
          {"No terminator so as a result nothing", "No terminator so as a result nothing"},
      });
}

// Needs at least two sentences at the end that share a long run of words with the text before
// them. In the first row the second sentence shares 9 words with the first and the third shares 8,
// so both go. The logged count covers everything cut, including a tolerated short sentence: the
// second row has two loops and "Water damage.", which makes 3. That short sentence cannot stand in
// for the second loop, as the third row shows.
TEST(EngineHallucinationStepsTest, StripsLoopAtWindowEnd) {
  run_table(strip_window_end_loop,
            {
                {"We reviewed the claim file for the water damage today. We reviewed the claim file for "
                 "the water damage. The claim file for the water damage today.",
                 "We reviewed the claim file for the water damage today.",
                 "Stripped a 2-sentence loop at the end of a decode window"},
                // A short sentence wholly inside the prefix is tolerated without counting.
                {"We reviewed the claim file for the water damage today. Water damage. We reviewed the "
                 "claim file for the water. The claim file for the water damage today.",
                 "We reviewed the claim file for the water damage today.",
                 "Stripped a 3-sentence loop at the end of a decode window"},
                // Only one loop sentence.
                {"We reviewed the claim file for the water damage today. We reviewed the claim file for "
                 "the water damage. Water damage.",
                 "We reviewed the claim file for the water damage today. We reviewed the claim file for "
                 "the water damage. Water damage."},
                // A new sentence after the loops keeps the text.
                {"Alpha beta gamma delta epsilon zeta eta. Alpha beta gamma delta epsilon zeta eta theta. "
                 "Alpha beta gamma delta epsilon zeta. Something new entirely here.",
                 "Alpha beta gamma delta epsilon zeta eta. Alpha beta gamma delta epsilon zeta eta theta. "
                 "Alpha beta gamma delta epsilon zeta. Something new entirely here."},
                // Runs of 5 shared words are not enough.
                {"One two three four five six. One two three four five. One two three four five.",
                 "One two three four five six. One two three four five. One two three four five."},
            });
}

// The last sentence goes when enough of it is a run of words already said earlier, even if another
// sentence stands between the two. The log gives the length of the whole removed sentence, not of
// the echo, hence 10 words for a 6-word echo. Two shared words, as in "the car", are too few, and
// a lone sentence has nothing before it to echo.
TEST(EngineHallucinationStepsTest, StripsEchoedFinalSentence) {
  run_table(strip_echoed_final_sentence,
            {
                {"We checked the roof and the gutters today. Then we left. the roof and the "
                 "gutters today.",
                 "We checked the roof and the gutters today. Then we left.", "Stripped a 6-word echo final sentence"},
                // An exact earlier sentence is left to the de-duplication.
                {"The roof and the gutters today. Then we left. The roof and the gutters today.",
                 "The roof and the gutters today. Then we left. The roof and the gutters today."},
                {"We saw the car. Then the car.", "We saw the car. Then the car."},
                // 6 of 10 words echoed is enough, 5 of 10 is not.
                {"Zeta alpha beta gamma delta epsilon. One two three four zeta alpha beta gamma "
                 "delta epsilon.",
                 "Zeta alpha beta gamma delta epsilon.", "Stripped a 10-word echo final sentence"},
                {"Alpha beta gamma delta epsilon. One two three four five alpha beta gamma delta "
                 "epsilon.",
                 "Alpha beta gamma delta epsilon. One two three four five alpha beta gamma delta "
                 "epsilon."},
                {"Single sentence with enough words", "Single sentence with enough words"},
            });
}

// A sign-off must end the text and follow a break or the start of the text, which is why "goodbye"
// within a sentence stays. Several can go in one call: "Applause" and then "Music" are cut,
// leaving "All set". The cleanup after a cut takes the full stop before the phrase but leaves an
// exclamation mark. No row gives a log line, so the step must stay silent even when it cuts.
TEST(EngineHallucinationStepsTest, StripsOutroPhrases) {
  run_table(strip_outro_phrases, {
                                     {"I am done. Thanks for watching!", "I am done"},
                                     {"I said goodbye.", "I said goodbye."},
                                     {"Subscribe", ""},
                                     {"Thank you.", "Thank you."},  // left to the whole-text step
                                     {"Great work! Like and subscribe.", "Great work!"},
                                     {"All set. Music. Applause.", "All set"},
                                     {"Line one\nthe end", "Line one\n"},  // only spaces, "," and "." go
                                     {"Bye bye", ""},
                                     {"Goodbye", "Goodbye"},
                                     {"Okay, see you next time.", "Okay, see you next time."},  // a comma is no break
                                     {"DONE. THANKS FOR LISTENING", "DONE"},
                                     {"Done. all rights reserved", "Done"},
                                     {"Done.\tall rights reserved", "Done.\t"},  // tabs stay for the final trim
                                     {"Copyright, ", ""},
                                     {"I love you.", "I love you."},
                                     {"", ""},
                                 });
}

// Removes words at the end that repeat words shortly before them. Without end punctuation the copy
// may stand apart from the original: five words go in the first row although "and" lies between,
// and that "and" stays. Four repeated words are enough, while the two in "one two three one two"
// are not.
TEST(EngineHallucinationStepsTest, StripsRepeatedTailWords) {
  // The number counts the words removed, not the words matched. In the "So the roof leaks" row
  // only three words repeat, but the skipped "So" goes too, which makes 4.
  const char* log4 = "Stripped 4 repeated tail words (alnum/skip-leading matcher)";
  run_table(strip_repeated_tail_words,
            {
                {"so I went to the shop and I went to the shop", "so I went to the shop and",
                 "Stripped 5 repeated tail words (alnum/skip-leading matcher)"},
                // A finished sentence only loses a copy right before its tail.
                {"so I went to the shop and I went to the shop.", "so I went to the shop and I went to the shop."},
                {"please check the roof please check the roof.", "please check the roof", log4},
                // Matcher B: keys ignore brackets that normalized words keep.
                {"the inspector said the roof leaks badly (the roof leaks badly)",
                 "the inspector said the roof leaks badly", log4},
                // Matcher B skipping the first word of a new, unfinished sentence.
                {"we saw that the roof leaks. So the roof leaks", "we saw that the roof leaks.", log4},
                {"one two three one two", "one two three one two"},
                {"a b c d a b c d", "a b c d", log4},
                {"we saw it. and then we saw it again today", "we saw it. and then we saw it again today"},
            });
}

// Only a text that is a silence phrase as a whole is emptied; case, outer white space and end
// punctuation do not matter. Any other text is still trimmed, without a log line. The logged
// length is that of the input before trimming, 20 characters plus 4 spaces in the second row, and
// it counts characters, not bytes: the row with the two Unicode spaces has 5 characters but 8
// bytes of UTF-8.
TEST(EngineHallucinationStepsTest, DropsWholeSilencePhrase) {
  run_table(drop_whole_silence_phrase,
            {
                {"Thank you.", "", "Entire transcription was a known silence phrase (10 chars), dropped"},
                {"  Thanks for watching!  ", "", "Entire transcription was a known silence phrase (24 chars), dropped"},
                {"THANK YOU!!", "", "Entire transcription was a known silence phrase (11 chars), dropped"},
                {"Okay.", "", "Entire transcription was a known silence phrase (5 chars), dropped"},
                {"Sous-titres.", "", "Entire transcription was a known silence phrase (12 chars), dropped"},
                {"\u00A0You\u3000", "", "Entire transcription was a known silence phrase (5 chars), dropped"},
                {"Thank you very much.", "Thank you very much."},
                {"  hello  ", "hello"},
                {"", ""},
            });
}

// Pins the table by position and size, so adding, removing or moving a phrase means updating the
// numbers here as well. "laughter" has to stay last, so any credit entries must come before it.
TEST(EngineSilencePhrasesTest, TableOrderAndCreditLines) {
  const std::vector<std::string>& phrases = silence_phrases();
  // An assertion that ends the test, because reading index 17 of a shorter vector would be
  // undefined behaviour.
  ASSERT_GE(phrases.size(), 25u);
  EXPECT_EQ(phrases.front(), "thank you");
  EXPECT_EQ(phrases[17], "the end");
  EXPECT_EQ(phrases.back(), "laughter");
  // The credit-line entries follow the four forms of the site's domain.
  EXPECT_EQ(
      subtitle_credit_phrases("Example.org"),
      (std::vector<std::string>{"subtitles by the example.org community", "subtitles by the example org community",
                                "example.org community", "example org community"}));
  EXPECT_TRUE(subtitle_credit_phrases("").empty());
  // The expected size is worked out from the configured domain, so the check holds for whichever
  // domain is set: 25 fixed phrases plus the forms that the helper returns for it.
  EXPECT_EQ(phrases.size(), 25u + subtitle_credit_phrases(kSubtitleCreditDomain).size());
}

}  // namespace
}  // namespace ferrowhistle::recognition_filters
