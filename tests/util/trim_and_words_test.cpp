#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/trim.h"
#include "util/words.h"

namespace ferrowhistle::text {
namespace {

TEST(TrimAndWords, UnicodeWhitespaceSplitsAndTrims) {
  const std::string text = "\u3000 one\u00A0two\u2028three\tfour\u0085 \u202F";
  EXPECT_EQ(split_words(text), (std::vector<std::string_view>{"one", "two", "three", "four"}));
  EXPECT_EQ(trim_white_space(text), "one\u00A0two\u2028three\tfour");
  EXPECT_EQ(trim_white_space_end(text), "\u3000 one\u00A0two\u2028three\tfour");
  EXPECT_EQ(trim_white_space_start(text), "one\u00A0two\u2028three\tfour\u0085 \u202F");
  // Not White_Space: a zero-width space belongs to its word.
  EXPECT_EQ(split_words("a\u200Bb c").size(), 2u);
  EXPECT_EQ(first_white_space_word("  \u00A0one two "), "one");
  EXPECT_EQ(last_white_space_word(" one two\u3000"), "two");
  EXPECT_EQ(last_white_space_word(" \t"), "");
}

TEST(TrimAndWords, TrimmingStopsAtInvalidBytes) {
  EXPECT_EQ(trim_white_space(" \xFF "), "\xFF");
  // A stray continuation byte after a no-break space is not white space.
  EXPECT_EQ(trim_white_space_end("a\xC2\xA0\x80"), "a\xC2\xA0\x80");
}

TEST(TrimAndWords, TrimWhiteSpaceAndByteOrderMarks) {
  EXPECT_EQ(trim_white_space_and_bom("\uFEFF \u00A0term\uFEFF x\t\uFEFF\n"), "term\uFEFF x");
  EXPECT_EQ(trim_white_space_and_bom_start(" \uFEFF\uFEFF <a> "), "<a> ");
  EXPECT_EQ(trim_white_space_and_bom("\uFEFF"), "");
  EXPECT_TRUE(is_blank(" \u3000\t"));
  EXPECT_TRUE(is_blank(""));
  EXPECT_FALSE(is_blank(" \uFEFF "));
}

TEST(TrimAndWords, TrimOnlySpaces) {
  EXPECT_EQ(trim_spaces("  , \t"), ", \t");
  EXPECT_EQ(trim_spaces("   "), "");
}

TEST(TrimAndWords, TrimToAlphanumeric) {
  EXPECT_EQ(trim_to_alphanumeric("\"(\xC3\xA9t\xC3\xA9!)\""), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(trim_to_alphanumeric("--\xE2\x85\xA2--"), "\xE2\x85\xA2");  // Roman numeral three
  EXPECT_EQ(trim_to_alphanumeric("?!"), "");
}

}  // namespace
}  // namespace ferrowhistle::text
