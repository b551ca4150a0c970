#pragma once
// Word lists and term indexes for the snap tests. The decisions depend on the exact contents of
// the lexicon, so the tests own a small one; the term rows go through the clean-up area's real
// index builder.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/term_snap/dictionary_index.h"
#include "services/term_snap/snap_lexicon.h"
#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::term_snap::testing {

inline constexpr std::string_view kLexicon =
    "# English words of the fixture\n"
    "station\ngastritis\ninfect\nleukemia\ncalibrate\ninspect\nwalk\ngive\ndaily\nthe\nscan\n"
    "kelvanore\nbrisket\nsurgeon\n";

inline constexpr std::string_view kDrugs =
    "# drug names of the fixture\n"
    "metformin\nkilvanar\naspirin\nzolpidem\n";

inline constexpr std::string_view kSpecialties = R"({
  "cardiology": ["zorvalin", "Ejection fraction"],
  "neurology": ["zorvelin"],
  "shortonly": ["BNP", "ecg"]
})";

inline const vocabulary::WordLists& fixture_lists() {
  static const vocabulary::WordLists lists(vocabulary::WordListSources{
      .english_lexicon = kLexicon,
      .drug_name_list = kDrugs,
      .specialty_core_terms = kSpecialties,
  });
  return lists;
}

inline const SnapLexicon& fixture_lexicon() {
  static const SnapLexicon lexicon(fixture_lists());
  return lexicon;
}

inline database::DictionaryTerm term_row(std::string term, std::string category = "general",
                                         std::vector<std::string> alternatives = {}, std::string id = {}) {
  database::DictionaryTerm row;
  row.id = id.empty() ? "user-" + term : std::move(id);
  row.term = std::move(term);
  row.alternatives = std::move(alternatives);
  row.category = std::move(category);
  return row;
}

inline term_snap::TermIndexSources fixture_sources() {
  term_snap::TermIndexSources sources;
  sources.lexicon = &fixture_lexicon();
  return sources;
}

// An index of the given terms (category "general") for the edition.
inline std::shared_ptr<TermSnapIndex> index_of(const std::vector<std::string_view>& terms,
                                               std::string_view edition = "healthcare",
                                               std::string_view specialty = "") {
  std::vector<database::DictionaryTerm> rows;
  for (std::string_view term : terms) rows.push_back(term_row(std::string(term)));
  return term_snap::make_term_snap_index(rows, edition, specialty, fixture_sources());
}

// A row description as a test name: letters and digits kept, every other run becomes "_".
inline std::string test_name(std::string_view description) {
  std::string name;
  for (char c : description) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (keep) {
      name.push_back(c);
    } else if (!name.empty() && name.back() != '_') {
      name.push_back('_');
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

}  // namespace ferrowhistle::term_snap::testing
