#pragma once
// The word tests on the lists compiled into the program. Safe to call from any thread.
#include <string_view>

#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::vocabulary {

// The lists compiled into the program: English lexicon, drug names and specialty core terms. Built
// from constant text, so one read-only instance serves the whole process.
const WordLists& embedded_word_lists();

bool is_english_word(std::string_view word);
bool is_real_word_token(std::string_view token);
bool is_drug_name(std::string_view word);
bool is_specialty_term_word(std::string_view word);
bool is_known_word_or_term(const TermWordView& view, std::string_view word);
bool is_suffix_variant_known(const TermWordView& view, std::string_view word);
bool may_snap_word(const TermWordView& view, std::string_view word);
const DrugNamesByLength& drug_names_by_length();
const SpecialtyCoreTerms& specialty_core_terms();

}  // namespace ferrowhistle::vocabulary
