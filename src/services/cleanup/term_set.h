#pragma once
// The user's own term words: spellings the British-to-American pass and the case repair leave
// alone.
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "services/app_state/app_state.h"
#include "services/database/records.h"
#include "services/dictionary/dictionary_state.h"
#include "services/vocabulary/word_sets.h"

namespace ferrowhistle::cleanup {

// Words of the terms' own text (not their alternatives): runs of Unicode letters, digits and "'",
// fully lowercased. Pass the user-owned terms.
vocabulary::WordSet build_dictionary_term_set(std::span<const database::DictionaryTerm> terms);

// The set of the last connection and dictionary state read. Vocabulary-set switches and user
// edits move the state too, so a set taken from here is never stale.
class TermSetCache {
 public:
  TermSetCache() = default;
  TermSetCache(const TermSetCache&) = delete;
  TermSetCache& operator=(const TermSetCache&) = delete;

  // The user's own term words of the active sets; empty (never null) without a connection or on a
  // read error. Takes share one set while the connection and its dictionary state stay the same, so
  // a take costs one state query instead of reading every term the user owns.
  std::shared_ptr<const vocabulary::WordSet> load(const DatabaseSlot& slot);

 private:
  std::mutex mutex_;
  std::optional<dictionary::DictionarySnapshot> key_;
  std::shared_ptr<const vocabulary::WordSet> set_;
};

}  // namespace ferrowhistle::cleanup
