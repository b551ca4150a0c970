#include "services/dictionary/plausibility.h"

#include <gtest/gtest.h>

namespace ferrowhistle::dictionary {
namespace {

TEST(PlausibleMisrecognition, ShortTextsAndTheFortyPercentLine) {
  struct Case {
    const char* misheard;
    const char* corrected;
    bool plausible;
  };
  const Case cases[] = {
      {"abc", "abcd", false},               // misheard under 4 bytes
      {"going", "go", true},                // corrected of 3 bytes or less, whatever the distance
      {"ab c", "xyz", true},                //
      {"colour scheme", "color", false},    // 8 edits over 13 characters: 61 percent
      {"metforman", "metformin", true},     // 1 over 9
      {"abcde", "abxye", true},             // 2 over 5: exactly 40
      {"abcde", "axyze", false},            // 3 over 5
      {"recieve", "receive", true},         // a swap is two edits here: 2 over 7
      {"ÄRGERLICH", "ärgerlich", true},     // lowercased first
      {"M\xC3\xBCller", "Mueller", true},   // counted in characters: 2 over 7
      {"\xC3\xA9\xC3\xA9", "eeee", false},  // 4 bytes but 2 characters: 4 edits over 4
      {"kitten", "sitting", false},         // 3 over 7: 42 percent
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_plausible_misrecognition(c.misheard, c.corrected), c.plausible) << c.misheard << " -> " << c.corrected;
  }
}

}  // namespace
}  // namespace ferrowhistle::dictionary
