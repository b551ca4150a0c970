/*
 * Lists learned corrections and undoes them, either one by its id or all that lead to the same
 * corrected text. The functions taking a Database do the work inside a transaction; those taking a
 * DatabaseSlot lock it, call them and turn errors into text for the page. Both ways of undoing
 * share undo_candidate, which opens no transaction and relies on its caller for one. Forgetting a
 * target also clears its learned row and tombstone, then has the recognition context rebuilt once
 * the lock is released.
 */
#include "services/dictionary/learned_corrections.h"

#include <fmt/format.h>

#include <optional>

#include "services/database/database_error.h"
#include "services/database/list_queries.h"
#include "services/database/transaction.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/learning_targets.h"
#include "services/dictionary/recognition_context.h"

namespace ferrowhistle::dictionary {
namespace {

using database::Database;
using database::Result;
using database::Status;

// What must be known about a candidate before its row is deleted: the two texts that identify the
// dictionary row it added, and whether it added one.
struct UndoneCandidate {
  std::string original;
  std::string corrected;
  bool auto_added = false;
};

Result<std::optional<UndoneCandidate>> read_candidate(Database& db, std::int64_t id) {
  auto statement = db.prepare("SELECT original, corrected, auto_added FROM correction_candidates WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_int64(1, id); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  // An unknown id is a success holding none, so the caller can tell it from a failed read.
  if (!*row) return std::optional<UndoneCandidate>();
  auto original = statement->text(0);
  if (!original) return std::unexpected(original.error());
  auto corrected = statement->text(1);
  if (!corrected) return std::unexpected(corrected.error());
  auto auto_added = statement->int64(2);
  if (!auto_added) return std::unexpected(auto_added.error());
  return std::optional<UndoneCandidate>(UndoneCandidate{std::move(*original), std::move(*corrected), *auto_added != 0});
}

// The dictionary row the candidate once added for itself, and nothing that merely looks like it.
Status delete_added_row(Database& db, const UndoneCandidate& candidate) {
  // All four conditions must hold. For "teh" corrected to "the", the row must have the term "the"
  // and exactly "teh" as its alternatives; once a second alternative is added or the row is
  // switched into the prompt, it no longer matches and stays.
  auto statement = db.prepare(
      "DELETE FROM dictionary WHERE category = 'general' AND use_in_prompt = 0 AND term = ?1 AND alternatives = ?2");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, candidate.corrected); !bound) return bound;
  if (auto bound = statement->bind_text(2, alternatives_json_text({candidate.original})); !bound) return bound;
  return statement->run();
}

// The undo itself, inside the caller's transaction.
Result<bool> undo_candidate(Database& db, std::int64_t id) {
  auto candidate = read_candidate(db, id);
  if (!candidate) return std::unexpected(candidate.error());
  // Without the auto_added test, a row the user had made with the same contents would be deleted
  // as well.
  if (*candidate && (*candidate)->auto_added) {
    if (auto deleted = delete_added_row(db, **candidate); !deleted) return std::unexpected(deleted.error());
  }
  auto statement = db.prepare("DELETE FROM correction_candidates WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_int64(1, id); !bound) return std::unexpected(bound.error());
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  // Read directly after the candidate's own delete, so the count belongs to that statement and not
  // to the dictionary delete above. An unknown id gives false, not an error.
  return db.changes() > 0;
}

// The statement must take exactly one text parameter, ?1.
Status delete_by_text_key(Database& db, std::string_view sql, std::string_view key) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, key); !bound) return bound;
  return statement->run();
}

}  // namespace

Result<bool> undo_learned_correction(Database& db, std::int64_t id) {
  // The dictionary row and the candidate go together: if the second delete fails, the first is
  // rolled back.
  return database::in_transaction(db, [&] { return undo_candidate(db, id); });
}

Result<std::int64_t> forget_learning_target(Database& db, std::string_view target) {
  const std::string key = collapse_whitespace(target);
  // A target with nothing left after collapsing ends here, before any transaction starts.
  if (key.empty()) return 0;
  // One transaction for the whole target: a failure part way leaves every candidate, the learned
  // row and the tombstone as they were, rather than a target half forgotten.
  return database::in_transaction(db, [&]() -> Result<std::int64_t> {
    auto candidates = database::list_correction_candidates(db);
    if (!candidates) return std::unexpected(candidates.error());
    std::int64_t deleted = 0;
    for (const database::CorrectionCandidate& candidate : *candidates) {
      // The stored text goes through the same function as the target, so both are compared in one
      // form.
      if (collapse_whitespace(candidate.corrected) != key) continue;
      // Calls undo_candidate and not undo_learned_correction, because the transaction is already
      // open here.
      auto undone = undo_candidate(db, candidate.id);
      if (!undone) return std::unexpected(undone.error());
      if (*undone) ++deleted;
    }
    const std::string id = learned_term_id(key);
    // COALESCE counts a NULL user_modified as unmodified. A learned row the user has edited
    // survives the forgetting.
    if (auto removed =
            delete_by_text_key(db, "DELETE FROM dictionary WHERE id = ?1 AND COALESCE(user_modified, 0) = 0", id);
        !removed) {
      return std::unexpected(removed.error());
    }
    // Removed whether or not a learned row was found, since a tombstone left behind would keep the
    // learned term from coming back later.
    if (auto removed = delete_by_text_key(db, "DELETE FROM dictionary_tombstones WHERE id = ?1", id); !removed) {
      return std::unexpected(removed.error());
    }
    // Counts candidates only: a target with just a learned row or a tombstone answers 0 although
    // something was removed.
    return deleted;
  });
}

std::expected<std::vector<database::CorrectionCandidate>, std::string> get_learned_corrections(
    const DatabaseSlot& db_slot) {
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto candidates = database::list_correction_candidates(**db);
  if (!candidates) {
    return std::unexpected(fmt::format("Failed to get learned corrections: {}", candidates.error().display()));
  }
  return std::move(*candidates);
}

std::expected<bool, std::string> delete_learned_correction(const DatabaseSlot& db_slot, std::int64_t id) {
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto undone = undo_learned_correction(**db, id);
  if (!undone) return std::unexpected(fmt::format("Failed to delete learned correction: {}", undone.error().display()));
  return *undone;
}

std::expected<std::int64_t, std::string> forget_learning_target(const DatabaseSlot& db_slot,
                                                                const EngineSlot& engine_slot,
                                                                std::string_view target) {
  // Declared outside the block so that the result outlives the lock; the 0 is replaced before it
  // is read.
  Result<std::int64_t> forgotten = 0;
  {
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    forgotten = forget_learning_target(**db, target);
  }
  if (!forgotten) return std::unexpected(fmt::format("Failed to forget: {}", forgotten.error().display()));
  // Also runs when the count is 0, because the learned row may have gone without any candidate.
  rebuild_recognition_context_after(db_slot, engine_slot, "Forgetting a learned target");
  return *forgotten;
}

}  // namespace ferrowhistle::dictionary
