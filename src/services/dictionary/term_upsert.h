#pragma once
// The one write of a preloaded-shaped term under its stable id: a new id inserts the row, an
// unedited row takes the term's alternatives, prompt flag and specialty, and a row the user edited
// stays exactly as it is (the update's condition skips it, so no trigger runs either).
#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::dictionary {

class TermUpsert {
 public:
  // Prepared once per call, so a long list costs one statement.
  static database::Result<TermUpsert> prepare(database::Database& db);
  // Writes id, term, alternatives, category, prompt flag, specialty and creation time; the set and
  // the pack keep their column defaults.
  database::Status run(const database::DictionaryTerm& term);

 private:
  explicit TermUpsert(database::Statement statement) : statement_(std::move(statement)) {}
  database::Statement statement_;
};

}  // namespace ferrowhistle::dictionary
