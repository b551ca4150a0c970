/*
 * Reads the figures that caches compare to notice a changed dictionary, advances the version and
 * loads the active terms. Database errors are passed on to the caller.
 */
#include "services/dictionary/dictionary_state.h"

#include <fmt/format.h>

#include <string>

#include "services/database/list_queries.h"

namespace ferrowhistle::dictionary {

using database::Database;
using database::DictionaryTerm;

database::Result<DictionaryState> read_dictionary_state(Database& db) {
  // One statement gives all three figures from the same view of the database. COALESCE turns the
  // NULL that MAX gives for an empty table into 0.
  auto statement = db.prepare(
      "SELECT (SELECT COALESCE(MAX(version), 0) FROM dictionary_version), "
      "(SELECT COUNT(*) FROM dictionary), (SELECT COALESCE(MAX(rowid), 0) FROM dictionary)");
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  DictionaryState state;
  if (!*row) return state;
  auto version = statement->int64(0);
  if (!version) return std::unexpected(version.error());
  auto count = statement->int64(1);
  if (!count) return std::unexpected(count.error());
  auto rowid = statement->int64(2);
  if (!rowid) return std::unexpected(rowid.error());
  return DictionaryState{*version, *count, *rowid};
}

database::Status bump_dictionary_version(Database& db) {
  // Touches only the row with id 1; if that row is absent, the statement succeeds and the version
  // stays as it was.
  return db.execute("UPDATE dictionary_version SET version = version + 1 WHERE id = 1");
}

database::Result<std::vector<DictionaryTerm>> load_active_dictionary_terms(Database& db) {
  // Static, so the text is put together once, on the first call.
  static const std::string sql = fmt::format("SELECT {} FROM dictionary WHERE {} ORDER BY term ASC",
                                             database::kDictionaryTermColumns, database::kActiveSetFilter);
  return database::collect_dictionary_terms(db, sql);
}

}  // namespace ferrowhistle::dictionary
