#pragma once
// The word tests on the lists compiled into the program. Safe to call from any thread.
#include <string_view>

#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::vocabulary {

// The process-wide lists: English lexicon, drug names, specialty core terms (all embedded) and
// the term words of the four preloaded edition dictionaries (through the installed loader).
const WordLists& embedded_word_lists();

// Connects the loader of the embedded edition dictionaries. Call it at start-up, before any word
// test runs: the preloaded term words are read once and never again. Returns false (and changes
// nothing) when they have already been read.
bool install_preloaded_term_loader(PreloadedTermLoader loader);

bool is_english_word(std::string_view word);
bool is_real_word_token(std::string_view token);
bool is_drug_name(std::string_view word);
bool is_specialty_term_word(std::string_view word);
bool is_preloaded_term_word(std::string_view word);
bool is_known_word_or_term(const TermWordView& view, std::string_view word);
bool is_suffix_variant_known(const TermWordView& view, std::string_view word);
bool may_snap_word(const TermWordView& view, std::string_view word);
const DrugNamesByLength& drug_names_by_length();
const SpecialtyCoreTerms& specialty_core_terms();

}  // namespace ferrowhistle::vocabulary
