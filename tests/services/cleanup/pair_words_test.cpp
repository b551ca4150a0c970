/*
 * Checks the helpers that compare the words of two phrases: one squashes text to lowercase ASCII
 * letters and digits, one folds British spellings, one recognises forms of "versus", one splits
 * text into trimmed words. The last aligns two word lists and tolerates such variants and small
 * typing differences.
 */
#include "services/cleanup/pair_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrowhistle::cleanup {
namespace {

using Words = std::vector<std::string>;

TEST(PairWords, SquashAndFold) {
  // Bytes outside ASCII are dropped one by one, so only the "t" between the two accented letters
  // survives.
  EXPECT_EQ(squash_alnum_lower("Dr. O'Brien-5 \xC3\xA9t\xC3\xA9"), "drobrien5t");
  EXPECT_EQ(squash_alnum_lower("--"), "");
  const std::pair<const char*, const char*> folds[] = {
      {"oesophagus", "esophagus"}, {"anaemia", "anemia"},
      {"colour", "color"},         {"centre", "center"},
      {"organise", "organize"},    {"analyse", "analyze"},
      {"catalogue", "catalog"},    {"shoe", "she"},  // anywhere in the text, not only at word ends
      {"haemotoma", "hemotoma"},   {"", ""},
  };
  for (const auto& [text, folded] : folds) EXPECT_EQ(fold_spelling_variants(text), folded) << text;
}

TEST(PairWords, VersusFormsAndTrimmedWords) {
  EXPECT_TRUE(is_versus_form("v", "versus"));
  EXPECT_TRUE(is_versus_form("vs", "vs"));
  EXPECT_FALSE(is_versus_form("vs", "vs."));
  // The match is exact: a capital or a full stop is enough to fail it.
  EXPECT_FALSE(is_versus_form("V", "v"));
  EXPECT_EQ(trimmed_words("  (Smith), v. Jones-- ... 5mg\tO'Brien's"),
            (Words{"Smith", "v", "Jones", "5mg", "O'Brien's"}));
  EXPECT_EQ(trimmed_words(" \xC3\xA9t\xC3\xA9 "), Words{"t"});
  EXPECT_TRUE(trimmed_words("").empty());
}

TEST(PairWords, AlignedWordsDiffer) {
  EXPECT_FALSE(any_aligned_word_differs({"colour", "doppler"}, {"color", "doppler"}));
  EXPECT_FALSE(any_aligned_word_differs({"smith", "v", "jones"}, {"smith", "versus", "jones"}));
  EXPECT_FALSE(any_aligned_word_differs({"stent", "place"}, {"stint", "place"}));  // 1 edit: 2 <= 5
  // Nine insertions, and 18 exceeds the length of either word.
  EXPECT_TRUE(any_aligned_word_differs({"atrial", "fib"}, {"atrial", "fibrillation"}));
  EXPECT_TRUE(any_aligned_word_differs({"ab"}, {"cd"}));  // 2 edits: 4 > 2
}

}  // namespace
}  // namespace ferrowhistle::cleanup
