#pragma once
// Writes of many rows: one "BEGIN DEFERRED" ... "COMMIT", rolled back on any failure.
#include "services/database/database.h"

namespace ferrowhistle::database {

// Runs work (returning a Result or Status) inside the transaction; a failure of the work or of the
// commit rolls back and is returned.
template <class Work>
auto in_transaction(Database& db, Work work) -> decltype(work()) {
  if (auto begun = db.execute("BEGIN DEFERRED"); !begun) return std::unexpected(begun.error());
  auto result = work();
  if (result) {
    if (auto committed = db.execute("COMMIT"); !committed) result = std::unexpected(committed.error());
  }
  if (!result && !db.autocommit()) (void)db.execute("ROLLBACK");
  return result;
}

}  // namespace ferrowhistle::database
