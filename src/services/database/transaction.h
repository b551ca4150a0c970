#pragma once
// One write of several statements that is stored whole or not at all.
#include <expected>
#include <type_traits>

#include "services/database/database.h"

namespace ferrowhistle::database {

// Runs work (returning a Result or Status) between "BEGIN DEFERRED" and "COMMIT". When the start,
// the work or the commit fails, the transaction is rolled back and the first failure is returned.
// Inside a transaction that is already open the work runs in a savepoint instead, so a routine
// with its own transaction can be one step of a larger all-or-nothing write.
template <class Work>
auto in_transaction(Database& db, Work work) -> std::invoke_result_t<Work> {
  if (!db.autocommit()) {
    if (auto begun = db.execute("SAVEPOINT fw_step"); !begun) return std::unexpected(begun.error());
    auto result = work();
    if (!result) (void)db.execute("ROLLBACK TO fw_step");
    if (auto released = db.execute("RELEASE fw_step"); !released && result) result = std::unexpected(released.error());
    return result;
  }
  if (auto begun = db.execute("BEGIN DEFERRED"); !begun) return std::unexpected(begun.error());
  auto result = work();
  if (result) {
    if (auto committed = db.execute("COMMIT"); !committed) result = std::unexpected(committed.error());
  }
  if (!result && !db.autocommit()) (void)db.execute("ROLLBACK");
  return result;
}

}  // namespace ferrowhistle::database
