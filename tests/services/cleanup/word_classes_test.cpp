#include "services/cleanup/word_classes.h"

#include <gtest/gtest.h>

#include "services/cleanup/sentence_words.h"

namespace ferrowhistle::cleanup {
namespace {

// The bisection over a table's lines: the first and the last word, words between two lines, a
// word that only begins a longer one, and the notes above the words.
TEST(WordClasses, LookupInATable) {
  constexpr std::string_view kTable =
      "# notes sort first\n"
      "# and are no words\n"
      "alpha N\n"
      "alphabet nV\n"
      "beta d\n"
      "gamma_ray n\n"
      "zeta Ar\n";
  EXPECT_TRUE(word_classes_in(kTable, "alpha").mainly_noun);
  EXPECT_TRUE(word_classes_in(kTable, "alphabet").mainly_verb);
  EXPECT_FALSE(word_classes_in(kTable, "alphabet").mainly_noun);
  EXPECT_TRUE(word_classes_in(kTable, "beta").past_form);
  EXPECT_TRUE(word_classes_in(kTable, "gamma_ray").noun);
  EXPECT_TRUE(word_classes_in(kTable, "zeta").mainly_adjective);
  EXPECT_TRUE(word_classes_in(kTable, "zeta").adverb);
  for (const std::string_view absent : {"", "alp", "alphabets", "gamma", "omega", "aaa", "zzz", "#", "# notes"}) {
    EXPECT_FALSE(word_classes_in(kTable, absent).known()) << absent;
  }
  EXPECT_FALSE(word_classes_in("", "alpha").known());
}

// The compiled-in table knows the classes the spoken-command and case passes ask about.
TEST(WordClasses, CompiledInTable) {
  EXPECT_TRUE(word_classes("water").mainly_noun);
  EXPECT_TRUE(word_classes("water_line").noun);
  EXPECT_TRUE(word_classes("polka_dot").noun);
  EXPECT_TRUE(word_classes("green_bay").place_name);
  EXPECT_TRUE(word_classes("salt_lake_city").place_name);
  EXPECT_FALSE(word_classes("high_point").place_name);
  EXPECT_TRUE(word_classes("long").mainly_adjective);
  EXPECT_TRUE(word_classes("cracked").mainly_adjective);
  EXPECT_TRUE(word_classes("flooded").past_form);
  EXPECT_TRUE(word_classes("photos").plural);
  EXPECT_FALSE(word_classes("again").noun);
  EXPECT_FALSE(word_classes("northway").known());

  EXPECT_TRUE(can_modify_noun("red"));
  EXPECT_FALSE(can_modify_noun("water"));
  EXPECT_FALSE(can_modify_noun("the"));
  EXPECT_TRUE(continues_after_noun("near"));
  EXPECT_TRUE(continues_after_noun("flooded"));
  EXPECT_FALSE(continues_after_noun("photos"));
  EXPECT_FALSE(continues_after_noun("the"));
  EXPECT_TRUE(is_possessive("driver's"));
  EXPECT_FALSE(is_possessive("'s"));
}

// One reader of counts for every pass that asks: digits, the number words and their compounds.
TEST(WordClasses, CountWords) {
  for (const std::string_view count :
       {"45", "2,000", "2.5", "three", "twenty", "hundred", "forty-five", "ninety-nine"}) {
    EXPECT_TRUE(is_count_word(count)) << count;
  }
  for (const std::string_view other : {"", "2nd", "ho3", "first", "half", "forty-", "-five", "twenty-first", "one's"}) {
    EXPECT_FALSE(is_count_word(other)) << other;
  }
}

}  // namespace
}  // namespace ferrowhistle::cleanup
