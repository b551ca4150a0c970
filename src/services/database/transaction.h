#pragma once
// One write of several statements that is stored whole or not at all.
#include <expected>
#include <type_traits>

#include "services/database/database.h"

namespace ferrowhistle::database {

// Runs work (returning a Result or Status) between "BEGIN DEFERRED" and "COMMIT". When the start,
// the work or the commit fails, the transaction is rolled back and the first failure is returned.
template <class Work>
auto in_transaction(Database& db, Work work) -> std::invoke_result_t<Work> {
  if (auto begun = db.execute("BEGIN DEFERRED"); !begun) return std::unexpected(begun.error());
  auto result = work();
  if (result) {
    if (auto committed = db.execute("COMMIT"); !committed) result = std::unexpected(committed.error());
  }
  if (!result && !db.autocommit()) (void)db.execute("ROLLBACK");
  return result;
}

}  // namespace ferrowhistle::database
