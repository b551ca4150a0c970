// Whole texts through every step of the filter, with the medical fixes and the window flag.
#include <gtest/gtest.h>

#include "services/recognition_filters/hallucination_filter.h"
#include "support/log_capture.h"

namespace ferrowhistle::recognition_filters {
namespace {

// The rows check the combined result, so a change to one step or to the order of the steps shows
// up here even when the tables for the single steps still pass. What a phrase loses depends on
// where it stands: "Thank you." alone becomes empty, yet the same words after the policy number
// stay.
TEST(EngineHallucinationFilterTest, ComposedTexts) {
  const struct {
    const char* text;
    // Does not gate every cut at the end of the text: the three-sentence claim file row has it
    // false and is still reduced to its first sentence.
    bool window_continues;
    // Three copies of "mellitus" are too few for the general repeat step, so the same text comes
    // back unchanged when this is false.
    bool healthcare;
    const char* expected;
  } cases[] = {
      {"", false, false, ""},
      {" \n\t ", false, false, ""},
      {"  Hello there.  ", false, false, "Hello there."},
      {"Thank you.", false, false, ""},
      {"Subscribe", false, false, ""},
      {"I said goodbye.", false, false, "I said goodbye."},
      {"I am done. Thanks for watching!", false, false, "I am done"},
      {"The cat sat on the mat. The cat sat on the mat. It slept.", false, false, "The cat sat on the mat. It slept."},
      {"so I went to the shop and I went to the shop", false, false, "so I went to the shop and"},
      {"so I went to the shop and I went to the shop.", false, false, "so I went to the shop and I went to the shop."},
      {"Diabetes Mellitus mellitus mellitus", false, true, "Diabetes mellitus"},
      {"Diabetes Mellitus mellitus mellitus", false, false, "Diabetes Mellitus mellitus mellitus"},
      // Sentence repeat, a stutter, and a sign-off in one take.
      {"The claim was filed on Monday. The claim was filed on Monday. Please call me back back "
       "back back today. Thanks for watching!",
       false, false, "The claim was filed on Monday. Please call me back today"},
      // An echo of the previous words only goes when more audio follows the window.
      {"We inspected the basement and found standing water. Then we left. the basement and found "
       "standing water.",
       true, false, "We inspected the basement and found standing water. Then we left."},
      {"We inspected the basement and found standing water. Then we left. the basement and found "
       "standing water.",
       false, false,
       "We inspected the basement and found standing water. Then we left. the basement and found "
       "standing water."},
      {"We reviewed the claim file for the water damage today. We reviewed the claim file for the "
       "water damage. The claim file for the water damage today.",
       false, false, "We reviewed the claim file for the water damage today."},
      {"I met her at the station. And the next step was to meet her at the station", false, false,
       "I met her at the station."},
      {"Policy number four four four four two. Thank you.", false, false, "Policy number four two. Thank you."},
      {"The adjuster called. Okay.", false, false, "The adjuster called. Okay."},
  };
  for (const auto& c : cases) {
    // The flags belong in the trace because some rows share their text and differ only in a flag.
    SCOPED_TRACE(::testing::Message() << c.text << " window=" << c.window_continues << " healthcare=" << c.healthcare);
    ferrowhistle::testing::LogCapture log;
    EXPECT_EQ(filter_hallucinations(c.text, c.window_continues, c.healthcare), c.expected);
  }
}

// The word index shows the order of the steps. "back" is word 9 only once the second six-word
// sentence is gone; in the input it is word 15. Cutting the sign-off writes no line, so two lines
// cover three removals.
TEST(EngineHallucinationFilterTest, LogsEachRemoval) {
  ferrowhistle::testing::LogCapture log;
  // The returned text is ignored here because the same input is a row in the table above.
  filter_hallucinations(
      "The claim was filed on Monday. The claim was filed on Monday. Please call me back back "
      "back back today. Thanks for watching!",
      false, false);
  EXPECT_EQ(log.text(),
            "Sentence dedup: dropped 1 repeated sentences\n"
            "Stripped 3 repeats of 1-word phrase at word 9");
}

}  // namespace
}  // namespace ferrowhistle::recognition_filters
