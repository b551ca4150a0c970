/*
 * Checks that misheard or doubled medical terms are replaced from a fixed table, matching whole
 * words in any case and writing the replacement in the table's own spelling. A letter or digit
 * touching the term blocks the match, while brackets and punctuation do not. One test runs sample
 * texts through the fixes, the other pins the size and the ends of the table.
 */
#include <gtest/gtest.h>

#include "services/recognition_filters/medical_fixes.h"
#include "support/log_capture.h"

namespace ferrowhistle::recognition_filters {
namespace {

TEST(EngineMedicalFixesTest, AppliesWholeWordFixes) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Diabetes Mellitus mellitus mellitus", "Diabetes mellitus"},
      {"mellitus mellitus mellitus mellitus", "mellitus"},
      {"Bibascular crackles", "bibasilar crackles"},
      {"bibascularity", "bibascularity"},  // followed by a letter
      {"2bibascular", "2bibascular"},      // preceded by a digit
      {"ébibascular", "ébibascular"},      // non-ASCII letters count as letters
      {"(bibascular) bibascular.", "(bibasilar) bibasilar."},
      {"Razuvastat 10 mg", "rosuvastatin 10 mg"},
      {"RAZUVASTATIN daily", "rosuvastatin daily"},
      {"estimated estimated estimated GFR", "estimated GFR"},
      {"hemoglobin hemoglobin A1c, level level", "hemoglobin A1c, level"},
      {"levels level level", "levels level"},
      {"panel panelpanel panel", "panel panelpanel panel"},
      {"patient is a afebrile", "patient is afebrile"},
      {"ascaltation of the lungs", "auscultation of the lungs"},
      {"Größe: mellitus mellitus.", "Größe: mellitus."},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ferrowhistle::testing::LogCapture log;
    EXPECT_EQ(apply_medical_repeat_fixes(c.text), c.expected);
    // The fixes log nothing, even when they change the text.
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST(EngineMedicalFixesTest, TableIsComplete) {
  EXPECT_EQ(medical_repeat_fixes().size(), 22u);
  // The three-word form comes first: in a run of four it leaves two copies, which still have to
  // shrink to one.
  EXPECT_EQ(medical_repeat_fixes().front().heard, "mellitus mellitus mellitus");
  EXPECT_EQ(medical_repeat_fixes().back().heard, "a afebrile");
}

}  // namespace
}  // namespace ferrowhistle::recognition_filters
