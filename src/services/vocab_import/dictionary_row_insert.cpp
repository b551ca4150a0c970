/*
 * Stores dictionary rows through one prepared insert that can be run for row after row.
 * prepare_dictionary_insert builds the statement, run_dictionary_insert binds a row's values and
 * runs it, and insert_new_term first makes a complete row from a candidate and then stores it the
 * same way.
 */
#include "services/vocab_import/dictionary_row_insert.h"

#include "services/dictionary/dictionary_terms.h"

namespace ferrowhistle::vocab_import {

database::Result<database::Statement> prepare_dictionary_insert(database::Database& db) {
  return db.prepare(
      "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at, "
      "user_modified, vocab_set) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8)");
}

database::Status run_dictionary_insert(database::Statement& insert, const database::DictionaryTerm& row) {
  // Resetting first lets the statement take new bindings whatever its last run left behind.
  insert.reset();
  const database::Status bound[] = {
      insert.bind_text(1, row.id),
      insert.bind_text(2, row.term),
      insert.bind_text(3, dictionary::alternatives_json_text(row.alternatives)),
      insert.bind_text(4, row.category),
      insert.bind_int64(5, row.use_in_prompt ? 1 : 0),
      insert.bind_text(6, row.specialty),
      insert.bind_text(7, row.created_at),
      insert.bind_text(8, row.vocab_set),
  };
  // All eight bindings are attempted, then the first error is returned; the insert runs only when
  // none failed.
  for (const database::Status& step : bound) {
    if (!step) return step;
  }
  return insert.run();
}

database::Result<database::DictionaryTerm> insert_new_term(database::Statement& insert,
                                                           const database::DictionaryTerm& candidate, std::string term,
                                                           std::vector<std::string> alternatives, std::string set) {
  database::DictionaryTerm row = dictionary::new_dictionary_term(std::move(term), std::move(alternatives),
                                                                 candidate.category, candidate.use_in_prompt);
  row.specialty = candidate.specialty;
  row.vocab_set = std::move(set);
  // The id and created time are already in row, so the caller gets back exactly what was bound.
  if (auto stored = run_dictionary_insert(insert, row); !stored) return std::unexpected(stored.error());
  return row;
}

}  // namespace ferrowhistle::vocab_import
