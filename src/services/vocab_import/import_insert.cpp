/*
 * Writes import candidates to the dictionary while keeping an in-memory set of term and set keys.
 * The set is filled from the stored rows first and then grows with each accepted candidate, so one
 * lookup catches both stored terms and repeats within the import. Refused or repeated candidates
 * are counted and passed over, whereas a database error ends the run and undoes it.
 */
#include "services/vocab_import/import_insert.h"

#include <unordered_set>

#include "services/database/list_queries.h"
#include "services/database/transaction.h"
#include "services/dictionary/term_input.h"
#include "services/vocab_import/dictionary_row_insert.h"
#include "services/vocab_import/import_sets.h"
#include "services/vocab_import/term_key.h"
#include "util/words.h"

namespace ferrowhistle::vocab_import {
namespace {

using database::Database;
using database::DictionaryTerm;
using database::Result;
using database::Status;

// Candidates that differ only in their spacing end up with the same term, and so with the same
// key.
std::string normalise_white_space(std::string_view text) { return text::join_words(text::split_words(text)); }

class Insert {
 public:
  explicit Insert(Database& db) : db_(db) {}

  // Must succeed before run, which would otherwise take every stored term for a new one.
  Status load() {
    auto rows = database::list_dictionary_terms(db_);
    if (!rows) return std::unexpected(rows.error());
    for (const DictionaryTerm& row : *rows) pairs_.insert(same_term_key(row.term, row.vocab_set));
    return {};
  }

  Result<InsertOutcome> run(std::span<const DictionaryTerm> candidates) {
    auto sets = ImportSets::load(db_);
    if (!sets) return std::unexpected(sets.error());
    auto insert = prepare_dictionary_insert(db_);
    if (!insert) return std::unexpected(insert.error());

    InsertOutcome outcome;
    for (const DictionaryTerm& candidate : candidates) {
      const std::string term = normalise_white_space(candidate.term);
      std::vector<std::string> alternatives = dictionary::clean_alternatives(candidate.alternatives);
      if (dictionary::refuse_term_fields(term, alternatives, candidate.category)) {
        ++outcome.invalid;
        continue;
      }
      auto resolved = sets->resolve(candidate.vocab_set);
      if (!resolved) return std::unexpected(resolved.error());
      // Two layers: the outer result is a database failure and aborts, while an empty inner value
      // is a refused set name and costs only this candidate.
      if (!*resolved) {
        ++outcome.invalid;
        continue;
      }
      std::string set = std::move(**resolved);
      // Testing and recording happen in one step. Of two equal candidates for one set, the first
      // is added and the second counts as already there, even if their categories differ.
      if (!pairs_.insert(same_term_key(term, set)).second) {
        ++outcome.already;
        continue;
      }
      auto stored = insert_new_term(*insert, candidate, term, std::move(alternatives), std::move(set));
      if (!stored) return std::unexpected(stored.error());
      ++outcome.added;
    }
    // Runs inside the transaction, so a failure here also takes back the rows just added.
    if (auto marked = sets->mark_created(db_); !marked) return std::unexpected(marked.error());
    outcome.sets_created = sets->created();
    return outcome;
  }

 private:
  Database& db_;
  std::unordered_set<std::string> pairs_;
};

}  // namespace

Result<InsertOutcome> insert_import_rows(Database& db, std::span<const DictionaryTerm> candidates) {
  Insert insert(db);
  if (auto loaded = insert.load(); !loaded) return std::unexpected(loaded.error());
  return database::in_transaction(db, [&] { return insert.run(candidates); });
}

}  // namespace ferrowhistle::vocab_import
