/*
 * Looks up, lists and deletes imported packs, and tells the rest of the app when they change. The
 * pack id ties everything together: dictionary rows, shortcuts and the pack's own row are found by
 * it, while vocabulary sets are found by the names stored in the pack's row. Removal reads the row
 * and deletes what belongs to it in one transaction under the database lock, then leaves the
 * lock's scope before sending notices. Row functions return database errors; the command forms
 * turn them into sentences.
 */
#include "services/packs/pack_store.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "services/database/list_queries.h"
#include "services/database/row_readers.h"
#include "services/database/transaction.h"
#include "services/dictionary/recognition_context.h"
#include "services/dictionary/vocab_sets.h"
#include "services/global_expander/global_expander.h"

namespace ferrowhistle::packs {
namespace {

using database::Database;
using database::Result;

constexpr log::Logger kLog{"ferrowhistle::services::packs"};

// Both counts are taken from the rows that still carry the pack's id at the time of reading, not
// from a number stored at import. The column order must fit what read_vocab_pack_row takes from
// the statement.
constexpr std::string_view kReadPackRow =
    "SELECT id, name, edition, sets, created_at, imported_at,\n"
    "                        (SELECT COUNT(*) FROM dictionary WHERE pack_id = p.id),\n"
    "                        (SELECT COUNT(*) FROM expander_snippets WHERE pack_id = p.id)\n"
    "                 FROM vocab_packs p WHERE id = ?1";

// Runs a statement with one text parameter; the rows it changed.
Result<std::int64_t> run_with_text(Database& db, std::string_view sql, std::string_view value) {
  // changes() is read before another statement runs on the connection, so the number belongs to
  // this one.
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, value); !bound) return std::unexpected(bound.error());
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  return db.changes();
}

}  // namespace

Result<std::optional<database::PackSummary>> read_pack_row(Database& db, std::string_view id) {
  auto statement = db.prepare(kReadPackRow);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, id); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  // No row is a normal answer, an empty optional, and is kept apart from a failed query.
  if (!*row) return std::optional<database::PackSummary>();
  auto pack = database::read_vocab_pack_row(*statement);
  if (!pack) return std::unexpected(pack.error());
  return std::optional(std::move(*pack));
}

// One prepared statement serves all names and is reset before each new binding. A set holding 3
// terms of this pack and 1 of another counts 1 and is not listed; with only the 3 it counts 0 and
// is.
Result<std::vector<std::string>> list_pack_only_sets(Database& db, const database::PackSummary& pack) {
  auto statement = db.prepare("SELECT COUNT(*) FROM dictionary WHERE vocab_set = ?1 AND pack_id != ?2");
  if (!statement) return std::unexpected(statement.error());
  std::vector<std::string> only;
  for (const auto& name : pack.sets) {
    statement->reset();
    if (auto bound = statement->bind_text(1, name); !bound) return std::unexpected(bound.error());
    if (auto bound = statement->bind_text(2, pack.id); !bound) return std::unexpected(bound.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    auto count = *row ? statement->int64(0) : Result<std::int64_t>(0);
    if (!count) return std::unexpected(count.error());
    if (*count == 0) only.push_back(name);
  }
  return only;
}

// Each failure returns at once and leaves the earlier deletions done, which is why the caller's
// transaction is needed to undo them.
Result<RemovalCounts> delete_pack_rows(Database& db, const database::PackSummary& pack) {
  auto only = list_pack_only_sets(db, pack);
  if (!only) return std::unexpected(only.error());
  RemovalCounts counts;
  auto terms = run_with_text(db, "DELETE FROM dictionary WHERE pack_id = ?1", pack.id);
  if (!terms) return std::unexpected(terms.error());
  counts.terms = *terms;
  auto shortcuts = run_with_text(db, "DELETE FROM expander_snippets WHERE pack_id = ?1", pack.id);
  if (!shortcuts) return std::unexpected(shortcuts.error());
  counts.shortcuts = *shortcuts;
  // Sets shared with other rows stay and lose only this pack's terms. The changed rows are added
  // up, not the names, so a set that is already gone adds 0.
  for (const auto& name : *only) {
    auto sets = run_with_text(db, "DELETE FROM vocab_sets WHERE name = ?1", name);
    if (!sets) return std::unexpected(sets.error());
    counts.sets += *sets;
  }
  if (auto row = run_with_text(db, "DELETE FROM vocab_packs WHERE id = ?1", pack.id); !row) {
    return std::unexpected(row.error());
  }
  // Also for a pack of shortcuts only, whose deletion fired no dictionary trigger.
  if (auto bumped = db.execute("UPDATE dictionary_version SET version = version + 1 WHERE id = 1"); !bumped) {
    return std::unexpected(bumped.error());
  }
  return counts;
}

// Invalid UTF-8 is replaced by U+FFFD instead of throwing, so the callers need no exception
// handling. An empty list gives [].
std::string string_list_to_json(const std::vector<std::string>& texts) {
  return nlohmann::json(texts).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void notify_packs_changed(const DatabaseSlot& db_slot, const EngineSlot& engine_slot, platform::Shell& shell,
                          global_expander::GlobalExpander& expander) {
  // A failure is only logged and the remaining steps still run, because the database change is
  // already committed.
  if (auto rebuilt = dictionary::rebuild_recognition_context(db_slot, engine_slot); !rebuilt) {
    kLog.warn("Packs: recognition context refresh failed: {}", rebuilt.error());
  }
  dictionary::notify_vocab_sets_changed(shell);
  // Added or removed pack shortcuts expand (or stop) at once; a failed reload keeps the old list.
  (void)expander.refresh(db_slot);
  // Sent last, so that a page reacting to it comes after the context and the triggers have been
  // dealt with.
  shell.emit_all(kPacksChangedEvent);
}

// The lock is held until the rows have been read into the vector, so the caller gets a list that
// needs no connection.
std::expected<std::vector<database::PackSummary>, std::string> list_packs(const DatabaseSlot& db_slot) {
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto packs = database::list_vocab_packs(**db);
  if (!packs) return std::unexpected(fmt::format("Failed to read packs: {}", packs.error().display()));
  return std::move(*packs);
}

std::expected<RemovalCounts, std::string> remove_pack(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                      platform::Shell& shell, global_expander::GlobalExpander& expander,
                                                      std::string_view id) {
  RemovalCounts counts;
  {
    // The inner braces end the lock's life before the notices, which are handed the slot itself.
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    // The callback can only report a database error, so this flag carries the difference between
    // an unknown id and a failed query.
    bool missing = false;
    auto removed = database::in_transaction(**db, [&]() -> Result<RemovalCounts> {
      auto pack = read_pack_row(**db, id);
      if (!pack) return std::unexpected(pack.error());
      if (!*pack) {
        missing = true;
        return std::unexpected(database::DatabaseError::not_found("pack"));
      }
      return delete_pack_rows(**db, **pack);
    });
    // Tested first, because an unknown id also leaves an error in removed and would otherwise be
    // shown as a database failure.
    if (missing) return std::unexpected(std::string("That pack is not imported on this device."));
    if (!removed) return std::unexpected(fmt::format("Failed to remove the pack: {}", removed.error().display()));
    counts = *removed;
  }
  notify_packs_changed(db_slot, engine_slot, shell, expander);
  return counts;
}

}  // namespace ferrowhistle::packs
