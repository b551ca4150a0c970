#pragma once
// What the dictionary holds now, as the caches of its readers see it, and the reads and the
// version step that keep those caches honest.
#include <cstdint>
#include <memory>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::dictionary {

// Changes with every insert, update or delete of a dictionary row (and with every explicit bump).
struct DictionaryState {
  std::int64_t version = 0;
  std::int64_t row_count = 0;
  std::int64_t max_rowid = 0;
  friend bool operator==(const DictionaryState&, const DictionaryState&) = default;
};

// What a cache built from the dictionary was built from: the connection and its dictionary state.
// The connection is held weakly, so a connection opened in place of a closed one never matches,
// even at the same address and with an equal state.
class DictionarySnapshot {
 public:
  DictionarySnapshot(const std::shared_ptr<database::Database>& connection, DictionaryState state)
      : connection_(connection), state_(state) {}

  bool matches(const std::shared_ptr<database::Database>& connection, const DictionaryState& state) const {
    return state == state_ && !connection_.expired() && !connection_.owner_before(connection) &&
           !connection.owner_before(connection_);
  }

 private:
  std::weak_ptr<database::Database> connection_;
  DictionaryState state_;
};

// The highest version, the number of rows and the highest rowid, in one query (0 when empty).
database::Result<DictionaryState> read_dictionary_state(database::Database& db);

// Advances the version for a change that alters which terms are active without touching a row
// (a set switched, created or deleted).
database::Status bump_dictionary_version(database::Database& db);

// Every row of no vocabulary set or of an active one, ordered by term.
database::Result<std::vector<database::DictionaryTerm>> load_active_dictionary_terms(database::Database& db);

}  // namespace ferrowhistle::dictionary
