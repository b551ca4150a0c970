#pragma once
// Reading the dictionary for the clean-up chain, with the term index kept for as long as the
// dictionary, the edition and the chosen healthcare specialty stay the same.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "services/cleanup/term_set.h"
#include "services/database/database.h"
#include "util/guarded.h"

namespace ferrowhistle::cleanup {

using DatabaseSlot = Guarded<std::shared_ptr<database::Database>>;

// Changes with every insert, update or delete of a dictionary row.
struct DictionaryState {
  std::int64_t version = 0;
  std::int64_t row_count = 0;
  std::int64_t max_rowid = 0;
  friend bool operator==(const DictionaryState&, const DictionaryState&) = default;
};

database::Result<DictionaryState> read_dictionary_state(database::Database& db);
// Every row of no vocabulary set or of an active one, ordered by term.
database::Result<std::vector<database::DictionaryTerm>> load_active_dictionary_terms(
    database::Database& db);

// The user's own term words of the active sets; empty without a connection or on a read error.
vocabulary::WordSet load_dictionary_term_set(DatabaseSlot& slot);

// The shared index of the active dictionary for the edition; none without an edition, without a
// connection, or when the dictionary cannot be read. Callers between two dictionary changes get
// the same index (and so share its memo).
std::shared_ptr<const term_snap::TermSnapIndex> load_term_snap_index(
    DatabaseSlot& slot, std::optional<std::string_view> edition,
    const TermIndexSources& sources = {});

}  // namespace ferrowhistle::cleanup
