#include "util/unicode_class.h"

#include <gtest/gtest.h>

#include "util/utf8.h"

namespace ferrowhistle::text {
namespace {

// is_alphanumeric takes the Alphabetic property and every numeric category; the narrower
// is_letter_or_decimal_digit takes letters and decimal digits only.
TEST(UnicodeClass, TwoKindsOfAlphanumeric) {
  const struct {
    char32_t c;
    bool alphanumeric;
    bool letter_or_decimal_digit;
  } cases[] = {
      {U'a', true, true},       {U'7', true, true},   {U'\u00E9', true, true},
      {U'\u0663', true, true},   // Arabic-Indic three (Nd)
      {U'\u2162', true, false},  // Roman numeral three (Nl, Alphabetic)
      {U'\u00B2', true, false},  // superscript two (No)
      {U'\u0345', true, false},  // combining iota below (Mn, Alphabetic)
      {U'-', false, false},     {U' ', false, false}, {utf8::kReplacement, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(is_alphanumeric(c.c), c.alphanumeric);
    EXPECT_EQ(is_letter_or_decimal_digit(c.c), c.letter_or_decimal_digit);
  }
}

TEST(UnicodeClass, WhiteSpaceAndCaseProperties) {
  for (const char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                           U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (const char32_t c : {U'\u200B', U'\u180E', U'\uFEFF', U'x'}) EXPECT_FALSE(is_white_space(c));
  EXPECT_TRUE(is_uppercase(U'\u00C9'));
  EXPECT_TRUE(is_lowercase(U'\u00DF'));
  EXPECT_FALSE(is_uppercase(U'1'));
  EXPECT_TRUE(is_ascii_punctuation('~'));
  EXPECT_FALSE(is_ascii_punctuation(' '));
}

}  // namespace
}  // namespace ferrowhistle::text
