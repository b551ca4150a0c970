#include "util/text_replace.h"

#include <gtest/gtest.h>

namespace ferrowhistle::text {
namespace {

TEST(TextReplace, ReplaceChar) {
  EXPECT_EQ(replace_char("new-line-x", U'-', ""), "newlinex");
  EXPECT_EQ(replace_char("a\xE2\x80\x94"
                         "b",
                         U'\u2014', " - "),
            "a - b");
  EXPECT_EQ(replace_char("caf\xC3\xA9 e", U'e', "E"), "caf\xC3\xA9 E");  // é is not e
  // Invalid bytes are copied, not matched and not dropped.
  EXPECT_EQ(replace_char("a\xFF"
                         "a",
                         U'a', "b"),
            "b\xFF"
            "b");
  EXPECT_EQ(replace_char("", U'x', "y"), "");
}

TEST(TextReplace, ReplaceAllIsOneLeftToRightSweep) {
  std::string text = "aaaa";
  replace_all(text, "aa", "a");
  EXPECT_EQ(text, "aa");  // not repeated until nothing matches
  text = "x,,y";
  replace_all(text, "", "!");
  EXPECT_EQ(text, "x,,y");
}

TEST(TextReplace, CollapseSpaceRunsKeepsOtherWhiteSpace) {
  std::string text = "a   b \t  c";
  collapse_space_runs(text);
  EXPECT_EQ(text, "a b \t c");
}

}  // namespace
}  // namespace ferrowhistle::text
