#include "services/dictionary/dictionary_state.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "services/database/list_queries.h"

namespace ferrowhistle::dictionary {

using database::Database;
using database::DictionaryTerm;

database::Result<DictionaryState> read_dictionary_state(Database& db) {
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

database::Result<std::vector<DictionaryTerm>> keep_active_sets(Database& db,
                                                               std::vector<DictionaryTerm> terms) {
  auto sets = database::query_vocab_sets(db);
  if (!sets) return std::unexpected(sets.error());
  std::unordered_set<std::string> active;
  for (const auto& set : *sets) {
    if (set.active) active.insert(set.name);
  }
  std::erase_if(terms, [&](const DictionaryTerm& term) {
    return !term.vocab_set.empty() && !active.contains(term.vocab_set);
  });
  return terms;
}

database::Result<std::vector<DictionaryTerm>> load_active_dictionary_terms(Database& db) {
  auto terms = database::list_dictionary_terms(db);
  if (!terms) return terms;
  return keep_active_sets(db, std::move(*terms));
}

}  // namespace ferrowhistle::dictionary
