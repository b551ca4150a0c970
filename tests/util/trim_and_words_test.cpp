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

bool joins_apostrophes_and_hyphens(char32_t ch) { return ch == U'\'' || ch == U'\u2019' || ch == U'-'; }

// Words of letters and digits with their byte offsets: what the case repair, spelling mode and
// spoken shortcuts look at.
TEST(TrimAndWords, CollectedWordsKeepTheirPlaceAndLowerCase) {
  struct Case {
    const char* text;
    bool (*joins)(char32_t);
    std::vector<std::string> found;  // "lower@start-end"
  };
  const Case cases[] = {
      {"Insert  SIG, please.", nullptr, {"insert@0-6", "sig@8-11", "please@13-19"}},
      {"don't re-open", nullptr, {"don@0-3", "t@4-5", "re@6-8", "open@9-13"}},
      {"don't re-open", joins_apostrophes_and_hyphens, {"don't@0-5", "re-open@6-13"}},
      // Joining characters at a word's end are not part of it, nor do they start one.
      {"'quoted'- -x", joins_apostrophes_and_hyphens, {"quoted@1-7", "x@11-12"}},
      {"Ünïcode ÉCOLE 42²", nullptr, {"ünïcode@0-9", "école@10-16", "42²@17-21"}},
      {"a\xFF"
       "b",
       nullptr,
       {"a@0-1", "b@2-3"}},
      {" \t.,", nullptr, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    for (const TextWord& word : collect_words(c.text, c.joins)) {
      EXPECT_EQ(std::string_view(c.text).substr(word.start, word.end - word.start), word.text) << c.text;
      found.push_back(word.lower + "@" + std::to_string(word.start) + "-" + std::to_string(word.end));
    }
    EXPECT_EQ(found, c.found) << c.text;
  }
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
