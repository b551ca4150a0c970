#pragma once
// Small word lists for the word-test tables: the results depend on the exact contents of the
// lexicon, so the tests own theirs.
#include <string_view>

#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::vocabulary::testing {

inline constexpr std::string_view kFixtureLexicon =
    "# notes are not words\n"
    "box\ncat\ncry\ndont\nfixation\nfly\nhop\nmail\nmake\nmedication\n"
    "  quick \n\nstudy\ntree\nuse\nwalk\nwell\nbeing\nsmith\n";

inline constexpr std::string_view kFixtureDrugs =
    "# drug words\n"
    "# second note\n"
    "aspirin\nmetoprolol\nofev\n  sertraline  \nzolpidem\nabc2def\n\n";

inline constexpr std::string_view kFixtureSpecialties = R"({
  "_about": "ignored",
  "cardiology": ["troponin", "ejection fraction", 7, "BNP"],
  "endocrinology": ["hemoglobin A1c", "Hashimoto thyroiditis"],
  "empty": "not a list"
})";

inline WordListSources fixture_sources() {
  return WordListSources{
      .english_lexicon = kFixtureLexicon,
      .drug_name_list = kFixtureDrugs,
      .specialty_core_terms = kFixtureSpecialties,
  };
}

}  // namespace ferrowhistle::vocabulary::testing
