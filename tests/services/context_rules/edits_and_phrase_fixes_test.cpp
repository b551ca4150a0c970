#include <gtest/gtest.h>

#include <array>

#include "rewrite_case.h"
#include "services/context_rules/byte_range_edits.h"
#include "services/context_rules/context_rules.h"
#include "services/context_rules/phrase_fixes.h"
#include "services/context_rules/rule_words.h"

namespace ferrowhistle::context_rules {
namespace {

using testing::RewriteCase;

TEST(ApplyTextEdits, AppliesLeftToRightAndDropsOverlaps) {
  EXPECT_EQ(apply_text_edits("abc", {}), "abc");
  // Produced out of order: sorted by start before they are applied.
  EXPECT_EQ(apply_text_edits("one two three", {{8, 13, "3"}, {0, 3, "1"}}), "1 two 3");
  // The later-starting of two overlapping edits is dropped.
  EXPECT_EQ(apply_text_edits("abcdef", {{1, 4, "X"}, {2, 5, "Y"}}), "aXef");
  // Equal starts keep the order the rule produced them in: the first wins.
  EXPECT_EQ(apply_text_edits("abcdef", {{1, 2, "X"}, {1, 3, "Y"}}), "aXcdef");
  // An insertion (empty span) and a replacement right after it both apply.
  EXPECT_EQ(apply_text_edits("ab", {{1, 1, "-"}, {1, 2, "B"}}), "a-B");
}

TEST(ApplyPhraseFixes, WholePhrasesKeepALeadingCapital) {
  const RewriteCase cases[] = {
      {"Dental carries noted", "Dental caries noted"},
      {"Factor five laden", "Factor V Leiden"},
      {"factor v laden", "factor V Leiden"},
      {"history of MYOCARDIUM INFARCTION", "history of Myocardial infarction"},
      {"xcarries lesions", "xcarries lesions"},
      {"carries lesionsx", "carries lesionsx"},
      {"morrisons pouch, morrison's pouch", "Morison's pouch, Morison's pouch"},
      {"éborg balance scale", "éborg balance scale"},
      {"borg balance scale. Borg balance scale", "Berg Balance Scale. Berg Balance Scale"},
  };
  testing::expect_rewrites(cases,
                           [](std::string_view text) { return apply_phrase_fixes(text, healthcare_phrase_fixes()); });
}

TEST(ContextPhraseFixes, TableSplitsBetweenEditions) {
  EXPECT_EQ(context_phrase_fixes().size(), 44u);
  EXPECT_EQ(legal_phrase_fixes().size(), 2u);
  EXPECT_EQ(healthcare_phrase_fixes().size(), 42u);
  EXPECT_EQ(healthcare_phrase_fixes().front().heard, "myocardium infarction");
  EXPECT_EQ(healthcare_phrase_fixes().back().correct, "bucket handle tear");
}

TEST(DigitHelpers, DecimalDigits) {
  EXPECT_TRUE(is_decimal_digits("12.5"));
  EXPECT_FALSE(is_decimal_digits(""));
  EXPECT_FALSE(is_decimal_digits("12mg"));
}

}  // namespace
}  // namespace ferrowhistle::context_rules
