/*
 * Inserts or refreshes dictionary rows by id through one prepared statement, which prepare builds
 * and run binds afresh for each term.
 */
#include "services/dictionary/term_upsert.h"

#include "services/dictionary/dictionary_terms.h"

namespace ferrowhistle::dictionary {

database::Result<TermUpsert> TermUpsert::prepare(database::Database& db) {
  // On a conflict the stored term, category and creation time stay. COALESCE makes a NULL
  // user_modified count as unedited.
  auto statement = db.prepare(
      "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
      "ON CONFLICT(id) DO UPDATE SET alternatives = excluded.alternatives, use_in_prompt = excluded.use_in_prompt, "
      "specialty = excluded.specialty WHERE COALESCE(dictionary.user_modified, 0) = 0");
  if (!statement) return std::unexpected(statement.error());
  return TermUpsert(std::move(*statement));
}

database::Status TermUpsert::run(const database::DictionaryTerm& term) {
  // SQLite refuses new bindings on a statement that has run and not been reset, so this comes
  // first.
  statement_.reset();
  const database::Status bound[] = {
      statement_.bind_text(1, term.id),
      statement_.bind_text(2, term.term),
      statement_.bind_text(3, alternatives_json_text(term.alternatives)),
      statement_.bind_text(4, term.category),
      statement_.bind_int64(5, term.use_in_prompt ? 1 : 0),
      statement_.bind_text(6, term.specialty),
      statement_.bind_text(7, term.created_at),
  };
  for (const database::Status& step : bound) {
    if (!step) return step;
  }
  // Success does not tell whether the row was inserted, updated or skipped.
  return statement_.run();
}

}  // namespace ferrowhistle::dictionary
