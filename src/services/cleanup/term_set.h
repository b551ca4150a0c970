#pragma once
// The user's own term words: spellings the British-to-American pass and the case repair leave
// alone.
#include <span>

#include "core/app_state.h"
#include "services/database/records.h"
#include "services/vocabulary/word_sets.h"

namespace ferrowhistle::cleanup {

// Words of the terms' own text (not their alternatives): runs of Unicode letters, digits and "'",
// fully lowercased. Pass the user-owned terms.
vocabulary::WordSet build_dictionary_term_set(std::span<const database::DictionaryTerm> terms);

// The user's own term words of the active sets; empty without a connection or on a read error.
vocabulary::WordSet load_dictionary_term_set(const DatabaseSlot& slot);

}  // namespace ferrowhistle::cleanup
