#include "services/cleanup/text_ops.h"

#include <gtest/gtest.h>

namespace ferrowhistle::cleanup {
namespace {

TEST(TextOps, ReplaceChar) {
  EXPECT_EQ(replace_char("new-line-x", U'-', ""), "newlinex");
  EXPECT_EQ(replace_char("a\xE2\x80\x94" "b", U'\u2014', " - "), "a - b");
  EXPECT_EQ(replace_char("caf\xC3\xA9 e", U'e', "E"), "caf\xC3\xA9 E");  // é is not e
  // Invalid bytes are copied, not matched and not dropped.
  EXPECT_EQ(replace_char("a\xFF" "a", U'a', "b"), "b\xFF" "b");
  EXPECT_EQ(replace_char("", U'x', "y"), "");
}

TEST(TextOps, AsciiLowercaseLeavesOtherBytes) {
  EXPECT_EQ(ascii_lowercase("HeLLo \xC3\x84" "BC"), "hello \xC3\x84" "bc");
}

TEST(TextOps, PushMappedCharsUsesFullMappings) {
  struct Case {
    char32_t ch;
    bool upper;
    std::string expected;
  };
  const Case cases[] = {
      {U'a', true, "A"},
      {U'\u00DF', true, "SS"},                     // sharp s
      {U'\uFB03', true, "FFI"},                    // ffi ligature: three characters
      {U'\u0130', false, "i\xCC\x87"},             // dotted capital I -> i + combining dot
      {U'\u00E9', true, "\xC3\x89"},               // é -> É
      {U'7', true, "7"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    push_mapped_chars(out, c.upper ? upper_mapping(c.ch) : lower_mapping(c.ch));
    EXPECT_EQ(out, "x" + c.expected) << static_cast<unsigned>(c.ch);
  }
}

TEST(TextOps, FoldCaseCharsFoldsFinalSigma) {
  EXPECT_EQ(fold_case_chars("\xCE\xA3\xCE\xB1\xCF\x82"), U"\u03C3\u03B1\u03C3");  // Σας
  EXPECT_EQ(fold_case_chars("ABC"), U"abc");
  EXPECT_EQ(fold_case_chars("\xC4\xB0"), U"i\u0307");
}

}  // namespace
}  // namespace ferrowhistle::cleanup
