/*
 * Lists, adds and edits dictionary rows, answering failures as text the page can show. Adding and
 * editing take the same path: alternatives are tidied and fields checked before the database is
 * locked, then the set is resolved, the term is looked for in that set, and the row is written.
 * The lock is held from the lookup to the write, so nobody else using the slot can store the same
 * term in between. An edit changes a row it has just read, so columns the page does not send keep
 * their values.
 */
#include "services/dictionary/term_edits.h"

#include <fmt/format.h>

#include "services/database/database_error.h"
#include "services/database/list_queries.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/stable_ids.h"
#include "services/dictionary/term_input.h"
#include "services/dictionary/term_key.h"
#include "util/text_limits.h"
#include "util/trim.h"

namespace ferrowhistle::dictionary {
namespace {

using database::Database;
using database::DictionaryTerm;

std::string failure(std::string_view prefix, const database::DatabaseError& error) {
  return fmt::format("{}: {}", prefix, error.display());
}

// Specialty is written back as it was read, so an edit leaves it unchanged; creation time is not
// in the statement at all.
database::Status store_edit(Database& db, std::string_view id, const DictionaryTerm& edited) {
  auto statement = db.prepare(
      "UPDATE dictionary SET term = ?2, alternatives = ?3, category = ?4, use_in_prompt = ?5, specialty = ?6, "
      "user_modified = ?7, vocab_set = ?8 WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  // The binds all run before the first failure is looked for, and the statement is not run if one
  // failed. Parameter 7 is the constant 1: an edit marks the row as the user's, which is what
  // makes TermUpsert::run skip it later.
  const database::Status bound[] = {
      statement->bind_text(1, id),
      statement->bind_text(2, edited.term),
      statement->bind_text(3, alternatives_json_text(edited.alternatives)),
      statement->bind_text(4, edited.category),
      statement->bind_int64(5, edited.use_in_prompt ? 1 : 0),
      statement->bind_text(6, edited.specialty),
      statement->bind_int64(7, 1),
      statement->bind_text(8, edited.vocab_set),
  };
  for (const database::Status& step : bound) {
    if (!step) return step;
  }
  if (auto ran = statement->run(); !ran) return ran;
  // An UPDATE that matches no row still succeeds in SQLite, so the change count is what reveals a
  // missing id. Saving identical values counts as a change and is not mistaken for one.
  if (db.changes() == 0) {
    return std::unexpected(
        database::DatabaseError::not_found(fmt::format("Dictionary term not found: {}", text::quoted_prefix(id))));
  }
  return {};
}

}  // namespace

std::expected<std::vector<DictionaryTerm>, std::string> get_dictionary(const DatabaseSlot& db_slot) {
  auto db = db_slot->lock();
  // The slot can be locked while it holds no database, so this test has to come before **db is
  // used.
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto terms = database::list_dictionary_terms(**db);
  if (!terms) return std::unexpected(failure("Failed to get dictionary", terms.error()));
  return std::move(*terms);
}

std::expected<DictionaryTerm, std::string> add_dictionary_term(const DatabaseSlot& db_slot, TermFields fields) {
  // Cleaning comes before the check so that blank entries do not count towards the limit: 101
  // alternatives of which one is blank pass as 100.
  std::vector<std::string> alternatives = clean_alternatives(fields.alternatives);
  if (auto refused = refuse_term_fields(fields.term, alternatives, fields.category)) {
    return std::unexpected(std::move(*refused));
  }
  // Stored as its key reads it: white space at the ends is matched as nothing anyway.
  DictionaryTerm term = new_dictionary_term(std::string(text::trim_white_space(fields.term)), std::move(alternatives),
                                            std::move(fields.category), fields.use_in_prompt);
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  // From here on the resolved set name is used, both for the duplicate test and in the stored row,
  // so the two cannot disagree.
  auto set = resolve_term_vocab_set(**db, fields.vocab_set);
  if (!set) return std::unexpected(std::move(set.error()));
  term.vocab_set = std::move(*set);
  auto held = set_holds_term(**db, term.vocab_set, term.term);
  if (!held) return std::unexpected(failure("Failed to add term", held.error()));
  if (*held) return std::unexpected(std::string(kDuplicateTermMessage));
  if (auto inserted = insert_dictionary_term(**db, term); !inserted) {
    return std::unexpected(failure("Failed to add term", inserted.error()));
  }
  return term;
}

std::expected<void, std::string> update_dictionary_term(const DatabaseSlot& db_slot, std::string_view id,
                                                        TermFields fields) {
  // Whatever can be refused from the fields alone is refused before waiting for the lock.
  std::vector<std::string> alternatives = clean_alternatives(fields.alternatives);
  if (auto refused = refuse_term_fields(fields.term, alternatives, fields.category)) {
    return std::unexpected(std::move(*refused));
  }
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto found = find_dictionary_term(**db, id);
  if (!found) return std::unexpected(failure("Failed to get terms", found.error()));
  if (!*found) return std::unexpected(std::string(kTermGoneMessage));

  DictionaryTerm edited = std::move(**found);
  // Taken before the fields are overwritten, because the duplicate test below compares against
  // them. Changing "Harbour" to "HARBOUR" in the same set leaves the key "harbour", so the lookup
  // is skipped and the row does not meet itself.
  const std::string old_key = term_key(edited.term);
  const std::string old_set = edited.vocab_set;
  edited.term = std::string(text::trim_white_space(fields.term));
  edited.alternatives = std::move(alternatives);
  edited.category = std::move(fields.category);
  edited.use_in_prompt = fields.use_in_prompt;
  if (fields.vocab_set) {
    if (preloaded_edition_of(edited.id)) {
      edited.vocab_set.clear();  // preloaded terms stay outside sets
    } else {
      auto set = resolve_term_vocab_set(**db, *fields.vocab_set);
      // Nothing has been written yet, so a set that cannot be resolved leaves the row as it was.
      if (!set) return std::unexpected(std::move(set.error()));
      edited.vocab_set = std::move(*set);
    }
  }
  // Only an edit that makes the term another row's is refused: rows stored before keys folded inner
  // white space may share a key already, and each stays editable. A row whose key or set changes
  // cannot meet itself in the set it ends in.
  if (term_key(edited.term) != old_key || edited.vocab_set != old_set) {
    auto held = set_holds_term(**db, edited.vocab_set, edited.term);
    if (!held) return std::unexpected(failure("Failed to update term", held.error()));
    if (*held) return std::unexpected(std::string(kDuplicateTermMessage));
  }
  if (auto stored = store_edit(**db, id, edited); !stored) {
    // store_edit reports NotFound when its UPDATE matched no row; the page gets the same sentence
    // as when the lookup above found none.
    if (stored.error().kind == database::DatabaseErrorKind::NotFound)
      return std::unexpected(std::string(kTermGoneMessage));
    return std::unexpected(failure("Failed to update term", stored.error()));
  }
  return {};
}

}  // namespace ferrowhistle::dictionary
