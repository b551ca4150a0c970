#pragma once
// Word lists for the dictionary-pair filter tests: which words are English, which are drug names,
// decides every verdict, so the tests own small lists.
#include <string_view>

#include "services/term_snap/dictionary_index.h"
#include "services/term_snap/snap_lexicon.h"
#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::cleanup::testing {

inline constexpr std::string_view kPairLexicon =
    "# English words of the fixture\n"
    "seizer\nwalk\nblood\npressure\nhigh\nreading\ncolour\ncolor\ndoppler\nlime\nate\nthe\nplan\nfib\n"
    "atrial\nsmith\njones\nclaim\nform\nrest\n";

inline constexpr std::string_view kPairDrugs =
    "# drug names of the fixture\n"
    "zoloft\nsertraline\nmetoprolol\nlisinopril\nlamictal\nprozac\n";

inline const vocabulary::WordLists& pair_lists() {
  static const vocabulary::WordLists lists(vocabulary::WordListSources{
      .english_lexicon = kPairLexicon,
      .drug_name_list = kPairDrugs,
      .specialty_core_terms = "{}",
  });
  return lists;
}

inline term_snap::TermIndexSources pair_sources() {
  static const term_snap::SnapLexicon lexicon(pair_lists());
  term_snap::TermIndexSources sources;
  sources.lexicon = &lexicon;
  return sources;
}

}  // namespace ferrowhistle::cleanup::testing
