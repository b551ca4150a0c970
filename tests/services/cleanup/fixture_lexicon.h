#pragma once
// A small English lexicon for the clean-up tables: several formatting rules ask whether a word
// is English, so the tests own the list that decides it.
#include <string_view>

#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::cleanup::testing {

inline constexpr std::string_view kFixtureLexicon =
    "able\ncapable\ncapsize\nemail\nwell\nreport\nreview\nplease\nurgent\nclaim\n"
    "meeting\nfile\nlater\nsend\nmarch\n";

inline const vocabulary::WordLists& fixture_lexicon() {
  static const vocabulary::WordLists lists(vocabulary::WordListSources{
      .english_lexicon = kFixtureLexicon,
      .drug_name_list = "",
      .specialty_core_terms = "{}",
  });
  return lists;
}

}  // namespace ferrowhistle::cleanup::testing
