#pragma once
// The user's own term words: spellings the British-to-American pass and the case repair leave
// alone.
#include <memory>
#include <span>

#include "services/app_state/app_state.h"
#include "services/database/records.h"
#include "services/vocabulary/word_sets.h"

namespace ferrowhistle::cleanup {

// Words of the terms' own text (not their alternatives): runs of Unicode letters, digits and "'",
// fully lowercased. Pass the user-owned terms.
vocabulary::WordSet build_dictionary_term_set(std::span<const database::DictionaryTerm> terms);

// The user's own term words of the active sets; empty (never null) without a connection or on a
// read error. Takes share one set while the connection and its dictionary state stay the same, so a take
// costs one state query instead of reading every term the user owns.
std::shared_ptr<const vocabulary::WordSet> load_dictionary_term_set(const DatabaseSlot& slot);

}  // namespace ferrowhistle::cleanup
