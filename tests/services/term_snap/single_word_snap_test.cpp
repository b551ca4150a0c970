// The pieces of the single-word snap whose results the pass table cannot show directly.
#include <gtest/gtest.h>

#include "services/term_snap/single_word_snap.h"
#include "snap_fixture.h"

namespace ferrowhistle::term_snap {
namespace {

using testing::fixture_lists;
using testing::index_of;

TEST(EnglishInflectionSuffix, FindsTheEndingOfAnEnglishStem) {
  const auto& lists = fixture_lists();
  EXPECT_EQ(english_inflection_suffix(lists, "infectations"), "ations");  // infect + ations
  EXPECT_EQ(english_inflection_suffix(lists, "calibraters"), "ers");      // calibrat + e
  EXPECT_EQ(english_inflection_suffix(lists, "calibres"), "es");          // calibr + ate
  EXPECT_EQ(english_inflection_suffix(lists, "inspectment"), "ment");     // stem of six
  EXPECT_EQ(english_inflection_suffix(lists, "walkness"), std::nullopt);  // stem too short
  EXPECT_EQ(english_inflection_suffix(lists, "kelvanur"), std::nullopt);
}

TEST(NearestTermBySpelling, SubsequenceReachesBeyondTheEditBound) {
  // Nine letters, q = 5: one edit, lengths 8 to 11; an 11-letter word holding the letters in
  // order matches at distance 2, a 12-letter one is out of reach.
  WordsByLength groups{{11, {"zentrobolix"}}};
  auto match = nearest_term_by_spelling("zentrolix", groups, 5);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->word, "zentrobolix");
  EXPECT_EQ(match->distance, 2U);
  EXPECT_FALSE(match->ambiguous);
  EXPECT_FALSE(nearest_term_by_spelling("zentrolix", {{12, {"zentrobbolix"}}}, 5));
}

TEST(NearestTermBySpelling, EqualDistancesAreAmbiguousUntilACloserMatch) {
  WordsByLength groups{{8, {"zorvalin", "zorvelin"}}};
  auto tie = nearest_term_by_spelling("zorvolin", groups, 5);
  ASSERT_TRUE(tie);
  EXPECT_TRUE(tie->ambiguous);
  EXPECT_EQ(tie->distance, 1U);
  groups[8].push_back("zorvolin");
  auto exact = nearest_term_by_spelling("zorvolin", groups, 5);
  ASSERT_TRUE(exact);
  EXPECT_FALSE(exact->ambiguous);
  EXPECT_EQ(exact->word, "zorvolin");
}

TEST(SpellingChecks, FirstLettersAndContainment) {
  EXPECT_TRUE(first_letters_compatible("kardia", "cardia"));
  EXPECT_TRUE(first_letters_compatible("sefalic", "cefalic"));
  EXPECT_TRUE(first_letters_compatible("pharma", "farma"));
  EXPECT_TRUE(first_letters_compatible("ozone", "azone"));
  EXPECT_FALSE(first_letters_compatible("kinase", "sinase"));
  EXPECT_FALSE(first_letters_compatible("", "x"));
  EXPECT_TRUE(is_plausible_spelling_snap("statin", "statine"));   // word + "e"
  EXPECT_FALSE(is_plausible_spelling_snap("statin", "statins"));  // holds the word
  EXPECT_FALSE(is_plausible_spelling_snap("metformins", "metformin"));
}

TEST(NearDrugName, OnlyInTheHealthcareIndexAndNotForTerms) {
  const auto healthcare = index_of({"zolpidam"});
  // "zolpidom" is one edit from the drug zolpidem and from the term zolpidam.
  EXPECT_TRUE(has_near_drug_name(*healthcare, "zolpidom", "zolpidam", 1));
  EXPECT_FALSE(has_near_drug_name(*healthcare, "zolpidom", "zolpidem", 1));  // the candidate
  const auto insurance = index_of({"zolpidam"}, "insurance");
  EXPECT_FALSE(has_near_drug_name(*insurance, "zolpidom", "zolpidam", 1));
  // The snap keeps its hands off: two real candidates, one of them a drug.
  EXPECT_EQ(snap_inflected_word(*healthcare, "zolpidom", true), std::nullopt);
  EXPECT_EQ(snap_inflected_word(*insurance, "zolpidom", true), "zolpidam");
}

TEST(SpecialtyWord, NeedsAClearNearestAndNoCloserOwnTerm) {
  const auto plain = index_of({"zorvalin", "zorvelin"}, "healthcare", "");
  EXPECT_EQ(snap_to_specialty_word(*plain, "zorvolin"), std::nullopt);  // no specialty
  const auto cardiology = index_of({"zorvalin", "zorvelin"}, "healthcare", "cardiology");
  EXPECT_EQ(snap_to_specialty_word(*cardiology, "zorvolin"), "zorvalin");
  EXPECT_EQ(snap_to_specialty_word(*cardiology, "zorvoli"), std::nullopt);  // too short
  // The specialty word is two edits away, a term of the user's own one edit.
  const auto own_closer = index_of({"zorvulum"}, "healthcare", "cardiology");
  EXPECT_EQ(snap_to_specialty_word(*own_closer, "zorvulun"), std::nullopt);
}

}  // namespace
}  // namespace ferrowhistle::term_snap
