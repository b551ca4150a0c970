#include "util/text_case.h"

#include <gtest/gtest.h>

namespace ferrowhistle::text {
namespace {

TEST(TextCase, AsciiLowercaseLeavesOtherBytes) {
  EXPECT_EQ(ascii_lowercase("HeLLo \xC3\x84"
                            "BC"),
            "hello \xC3\x84"
            "bc");
}

TEST(TextCase, PushMappedCharsUsesFullMappings) {
  struct Case {
    char32_t ch;
    bool upper;
    std::string expected;
  };
  const Case cases[] = {
      {U'a', true, "A"},
      {U'\u00DF', true, "SS"},          // sharp s
      {U'\uFB03', true, "FFI"},         // ffi ligature: three characters
      {U'\u0130', false, "i\xCC\x87"},  // dotted capital I -> i + combining dot
      {U'\u00E9', true, "\xC3\x89"},    // é -> É
      {U'7', true, "7"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    push_mapped_chars(out, c.upper ? upper_mapping(c.ch) : lower_mapping(c.ch));
    EXPECT_EQ(out, "x" + c.expected) << static_cast<unsigned>(c.ch);
  }
}

TEST(TextCase, FoldCaseCharsFoldsFinalSigma) {
  EXPECT_EQ(fold_case_chars("\xCE\xA3\xCE\xB1\xCF\x82"), U"\u03C3\u03B1\u03C3");  // Σας
  EXPECT_EQ(fold_case_chars("ABC"), U"abc");
  EXPECT_EQ(fold_case_chars("\xC4\xB0"), U"i\u0307");
}

// The whole-text mappings read the text in context and repair invalid bytes; the per-character
// ones map each character alone and keep invalid bytes as they are.
TEST(TextCase, WholeTextAndPerCharacterMappingsDifferOnlyInContextAndInvalidBytes) {
  const struct {
    const char* text;
    const char* lower_full;
    const char* lower_each;
  } cases[] = {
      {"Hello WORLD", "hello world", "hello world"},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"},  // ΟΔΟΣ
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul", "i\xCC\x87stanbul"},
      {"\xE2\x84\xAA", "k", "k"},  // Kelvin sign shrinks to one byte
      {"A\xFF"
       "B",
       "a\xEF\xBF\xBD"
       "b",
       "a\xFF"
       "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lowercase_full(c.text), c.lower_full);
    EXPECT_EQ(lowercase_each_char(c.text), c.lower_each);
  }
  EXPECT_EQ(uppercase_full("stra\xC3\x9F"
                           "e\xFF"),
            "STRASSE\xEF\xBF\xBD");
  EXPECT_EQ(uppercase_each_char("stra\xC3\x9F"
                                "e\xFF"),
            "STRASSE\xFF");
}

TEST(TextCase, AsciiComparisonsIgnoreOnlyAsciiCase) {
  EXPECT_TRUE(ascii_iequals("HealthCare", "healthcare"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));  // É and é differ beyond ASCII
  EXPECT_TRUE(ascii_istarts_with("CAPital", "cap"));
  EXPECT_FALSE(ascii_istarts_with("ca", "cap"));
  EXPECT_TRUE(ascii_iends_with("Thanks for WATCHING", "watching"));
  EXPECT_FALSE(ascii_iends_with("ing", "watching"));
}

}  // namespace
}  // namespace ferrowhistle::text
