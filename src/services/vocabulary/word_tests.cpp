/*
 * Binds the free word tests to the lists compiled into the program. Each function forwards to the
 * one WordLists object that embedded_word_lists returns, so callers hold no list of their own and
 * all the answers come from the same data.
 */
#include "services/vocabulary/word_tests.h"

#include "embed/drug_name_list.h"
#include "embed/english_lexicon.h"
#include "embed/english_lexicon_slots.h"
#include "embed/specialty_core_terms.h"

namespace ferrowhistle::vocabulary {

const WordLists& embedded_word_lists() {
  // A function-local static is built on the first call, and the language makes threads that arrive
  // meanwhile wait until it is ready. The tests may therefore be called from another file's static
  // initialiser without depending on the order in which files are initialised.
  static const WordLists lists(WordListSources{
      .english_lexicon = embed::english_lexicon(),
      .drug_name_list = embed::drug_name_list(),
      .specialty_core_terms = embed::specialty_core_terms(),
      .english_lexicon_slots = embed::english_lexicon_slots(),
  });
  return lists;
}

bool is_english_word(std::string_view word) { return embedded_word_lists().is_english_word(word); }
bool is_real_word_token(std::string_view token) { return embedded_word_lists().is_real_word_token(token); }
bool is_drug_name(std::string_view word) { return embedded_word_lists().is_drug_name(word); }
bool is_specialty_term_word(std::string_view word) { return embedded_word_lists().is_specialty_term_word(word); }
bool is_known_word_or_term(const TermWordView& view, std::string_view word) {
  return embedded_word_lists().is_known_word_or_term(view, word);
}
bool is_suffix_variant_known(const TermWordView& view, std::string_view word) {
  return embedded_word_lists().is_suffix_variant_known(view, word);
}
bool may_snap_word(const TermWordView& view, std::string_view word) {
  return embedded_word_lists().may_snap_word(view, word);
}
const DrugNamesByLength& drug_names_by_length() { return embedded_word_lists().drug_names_by_length(); }
const SpecialtyCoreTerms& specialty_core_terms() { return embedded_word_lists().specialty_core_terms(); }

}  // namespace ferrowhistle::vocabulary
