/*
 * Checks the removal of stuttered phrases, false starts and longer repeated runs, first on single
 * lines and then on whole texts, where each line is handled alone and the line breaks are kept.
 * The single-line table also compares the log, whose word positions show which rule fired and on
 * which state of the line.
 */
#include <gtest/gtest.h>

#include "services/recognition_filters/repetition_stripping.h"
#include "support/log_capture.h"

namespace ferrowhistle::recognition_filters {
namespace {

// A short phrase needs more than two copies, while a run of five or more words goes at its second
// copy. The first copy stays with its punctuation, so "Stop, stop, STOP. stop!" gives "Stop,". In
// the row with a partial copy at the end ten words go, though the log names only the 6 of one
// copy. Positions refer to the line as already rewritten: the false start after "yes then." is at
// word 2, not 5. A rewritten line has single spaces, an untouched one keeps its own.
TEST(EngineRepetitionStrippingTest, StripsRepeatsAndFalseStartsInOneLine) {
  const struct {
    const char* line;
    const char* expected;
    const char* log;  // every line logged, in order
  } cases[] = {
      {"no no no no", "no", "Stripped 3 repeats of 1-word phrase at word 0"},
      {"no no no", "no no no", ""},  // under 4 words
      {"Stop, stop, STOP. stop!", "Stop,", "Stripped 3 repeats of 1-word phrase at word 0"},
      {"the  the the the   cat", "the cat", "Stripped 3 repeats of 1-word phrase at word 0"},
      {"go to the go to the go to the store", "go to the store", "Stripped 2 repeats of 3-word phrase at word 0"},
      {"we go to the go to the store", "we go to the go to the store", ""},  // two copies only
      {"I think. I think we should leave", "I think we should leave", "Stripped a 2-word false start at word 0"},
      {"Fine. I think. I think we should leave", "Fine. I think we should leave",
       "Stripped a 2-word false start at word 1"},
      {"I think. I think", "I think. I think", ""},                    // nothing follows the copy
      {"so I think. I think we go", "so I think. I think we go", ""},  // no boundary before
      {"please send the report today please send the report today. Thanks", "please send the report today. Thanks",
       "Stripped repetition at word 5: removing 5 repeated words, keeping rest"},
      {"alpha beta gamma delta epsilon, alpha beta gamma delta epsilon! next", "alpha beta gamma delta epsilon, next",
       "Stripped repetition at word 5: removing 5 repeated words, keeping rest"},
      // Several copies and a partial copy at the end all go.
      {"we need to go home now we need to go home now we need to go", "we need to go home now",
       "Stripped repetition at word 6: removing 6 repeated words, keeping rest"},
      {"one two three four one two three four", "one two three four one two three four", ""},
      // Rules run again on the rewritten line.
      {"yes yes yes yes then. I think. I think we go", "yes then. I think we go",
       "Stripped 3 repeats of 1-word phrase at word 0\n"
       "Stripped a 2-word false start at word 2"},
      {"  keep   these  words as   they are ", "  keep   these  words as   they are ", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ferrowhistle::testing::LogCapture log;
    EXPECT_EQ(strip_repeats_and_false_starts(c.line), c.expected);
    EXPECT_EQ(log.text(), c.log);
  }
}

// Blank lines and a final line break must survive. The carriage return goes only because its line
// is rebuilt from its words.
TEST(EngineRepetitionStrippingTest, WorksLineByLine) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"no no no no\n\nI think. I think we should leave\n", "no\n\nI think we should leave\n"},
      {"a b\n  c  d  \n", "a b\n  c  d  \n"},
      {"\n", "\n"},
      {"\n\n\n", "\n\n\n"},
      // Repeats never join across lines.
      {"go home\ngo home\ngo home\ngo home", "go home\ngo home\ngo home\ngo home"},
      {"well well well well\r\nok", "well\nok"},  // a carriage return is whitespace
  };
  // One capture serves all rows, since the log is not compared here.
  ferrowhistle::testing::LogCapture quiet;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(strip_repetitions_per_line(c.text), c.expected);
  }
}

// The target differs from the namespace of this code, so log filters that select these lines
// depend on this exact string.
TEST(EngineRepetitionStrippingTest, LogsUnderTheWhisperEngineTarget) {
  ferrowhistle::testing::LogCapture log;
  strip_repetitions_per_line("no no no no");
  // Stops the test before the index below could read past an empty list.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].target, "ferrowhistle::services::whisper_engine");
}

}  // namespace
}  // namespace ferrowhistle::recognition_filters
