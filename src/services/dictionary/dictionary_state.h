#pragma once
// What the dictionary holds now, as the caches of its readers see it.
#include <cstdint>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::dictionary {

// Changes with every insert, update or delete of a dictionary row.
struct DictionaryState {
  std::int64_t version = 0;
  std::int64_t row_count = 0;
  std::int64_t max_rowid = 0;
  friend bool operator==(const DictionaryState&, const DictionaryState&) = default;
};

database::Result<DictionaryState> read_dictionary_state(database::Database& db);

// Keeps the rows of no vocabulary set or of an active set.
database::Result<std::vector<database::DictionaryTerm>> keep_active_sets(
    database::Database& db, std::vector<database::DictionaryTerm> terms);

// Every row of no vocabulary set or of an active one, ordered by term.
database::Result<std::vector<database::DictionaryTerm>> load_active_dictionary_terms(
    database::Database& db);

}  // namespace ferrowhistle::dictionary
