/*
 * Holds the statements that insert a shortcut row and look up a trigger. A SnippetInsert is
 * prepared once and run for each record; it keeps a pointer to the database, which must outlive
 * it.
 */
#include "services/expander/snippet_rows.h"

namespace ferrowhistle::expander {

database::Result<SnippetInsert> SnippetInsert::prepare(database::Database& db, OnTriggerTaken on_taken) {
  // Both variants number their parameters alike, so run can bind without knowing which was chosen.
  // With Ignore a taken trigger becomes a skipped row; with Fail it comes back from run as an
  // error.
  auto statement = db.prepare(
      on_taken == OnTriggerTaken::Ignore
          ? "INSERT OR IGNORE INTO expander_snippets (id, trigger, expansion, category, case_sensitive, enabled, "
            "created_at, spoken_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
          : "INSERT INTO expander_snippets (id, trigger, expansion, category, case_sensitive, enabled, created_at, "
            "spoken_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!statement) return std::unexpected(statement.error());
  return SnippetInsert(db, std::move(*statement));
}

database::Result<bool> SnippetInsert::run(const database::ExpanderSnippet& snippet) {
  statement_.reset();
  for (auto bound :
       {statement_.bind_text(1, snippet.id), statement_.bind_text(2, snippet.trigger),
        statement_.bind_text(3, snippet.expansion), statement_.bind_text(4, snippet.category),
        statement_.bind_int64(5, snippet.case_sensitive ? 1 : 0), statement_.bind_int64(6, snippet.enabled ? 1 : 0),
        statement_.bind_text(7, snippet.created_at), statement_.bind_text(8, snippet.spoken_name)}) {
    if (!bound) return std::unexpected(bound.error());
  }
  if (auto ran = statement_.run(); !ran) return std::unexpected(ran.error());
  // The count belongs to the connection's latest write, so it must be read before another
  // statement changes rows.
  return db_->changes() > 0;
}

database::Result<bool> trigger_exists(database::Database& db, std::string_view trigger) {
  auto statement = db.prepare("SELECT 1 FROM expander_snippets WHERE trigger = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, trigger); !bound) return std::unexpected(bound.error());
  // Stepping once is enough: a row means the trigger is stored, and the end of the results means
  // it is not.
  return statement->step();
}

}  // namespace ferrowhistle::expander
