/*
 * Puts a category's preloaded terms into the dictionary under ids derived from their text, while
 * keeping what the user changed. seed_preloaded_dictionary first runs
 * migrate_legacy_dictionary_ids if the category has no marker, then reads the tombstones and
 * upserts the terms; the order matters because the upsert recognises existing rows by id alone.
 * Migration and upsert are separate transactions, so a failed upsert leaves a finished migration
 * in place. Both heed the user_modified flag: the migration raises it on renamed rows, and the
 * upsert leaves flagged rows unchanged.
 */
#include "services/dictionary/preloaded_seeding.h"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "core/log.h"
#include "services/database/meta.h"
#include "services/database/transaction.h"
#include "services/dictionary/stable_ids.h"
#include "util/json_text.h"
#include "util/time_text.h"
#include "util/utf8.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

using database::Database;
using database::DictionaryTerm;
using database::in_transaction;
using database::Result;
using database::Status;

// The sql must be a COUNT with the category as its one parameter. Such a query gives a row even
// for an unknown category, so a missing row is reported as an error and not as zero.
Result<std::int64_t> count_with_category(Database& db, std::string_view sql, std::string_view category) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = statement->bind_text(1, category); !bound) return std::unexpected(std::move(bound.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(database::DatabaseError::query("COUNT gave no row"));
  return statement->int64(0);
}

// An empty second is taken as absent and leaves ?2 unbound.
Status run_with_ids(Database& db, std::string_view sql, std::string_view first, std::string_view second = {}) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, first); !bound) return bound;
  if (!second.empty()) {
    if (auto bound = statement->bind_text(2, second); !bound) return bound;
  }
  return statement->run();
}

struct CategoryRow {
  std::string id;
  std::string term;
  bool user_modified = false;
};

Result<std::vector<CategoryRow>> read_category_rows(Database& db, std::string_view category) {
  const std::string prefix = std::string(category) + "-";
  // Selects by id prefix, not by the category column. substr compares literally, where LIKE would
  // treat % or _ in a category as wildcards; category abc gives prefix abc- and length 4.
  auto statement =
      db.prepare("SELECT id, term, COALESCE(user_modified, 0) FROM dictionary WHERE substr(id, 1, ?2) = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, prefix); !bound) return std::unexpected(bound.error());
  if (auto bound = statement->bind_int64(2, static_cast<std::int64_t>(prefix.size())); !bound) {
    return std::unexpected(bound.error());
  }
  std::vector<CategoryRow> rows;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return rows;
    auto id = statement->text(0);
    if (!id) return std::unexpected(id.error());
    auto term = statement->text(1);
    if (!term) return std::unexpected(term.error());
    auto modified = statement->int64(2);
    if (!modified) return std::unexpected(modified.error());
    rows.push_back({std::move(*id), std::move(*term), *modified != 0});
  }
}

// A missing row counts as unedited.
Result<bool> is_user_modified(Database& db, std::string_view id) {
  auto statement = db.prepare("SELECT COALESCE(user_modified, 0) FROM dictionary WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, id); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return false;
  auto modified = statement->int64(0);
  if (!modified) return std::unexpected(modified.error());
  return *modified != 0;
}

Status move_row(Database& db, std::string_view from, std::string_view to, bool modified) {
  // The flag is only raised here, not cleared: a row already marked keeps 1 when modified is
  // false. The new id must be free, as ids are unique.
  auto statement = db.prepare(
      "UPDATE dictionary SET id = ?2, user_modified = CASE WHEN ?3 THEN 1 ELSE COALESCE(user_modified, 0) END "
      "WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, from); !bound) return bound;
  if (auto bound = statement->bind_text(2, to); !bound) return bound;
  if (auto bound = statement->bind_int64(3, modified ? 1 : 0); !bound) return bound;
  return statement->run();
}

// Covers all categories, as upsert_terms tests each term by its full id.
Result<std::unordered_set<std::string>> read_tombstoned_ids(Database& db) {
  auto statement = db.prepare("SELECT id FROM dictionary_tombstones");
  if (!statement) return std::unexpected(statement.error());
  std::unordered_set<std::string> ids;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return ids;
    auto id = statement->text(0);
    if (!id) return std::unexpected(id.error());
    ids.insert(std::move(*id));
  }
}

Result<std::int64_t> upsert_terms(Database& db, std::span<const DictionaryTerm> terms,
                                  const std::unordered_set<std::string>& tombstoned) {
  // On an existing id only alternatives, use_in_prompt and specialty are refreshed, and only in an
  // unedited row; term, category and created_at keep their stored values.
  auto statement = db.prepare(
      "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at, user_modified) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0) "
      "ON CONFLICT(id) DO UPDATE SET alternatives = excluded.alternatives, use_in_prompt = excluded.use_in_prompt, "
      "specialty = excluded.specialty WHERE COALESCE(dictionary.user_modified, 0) = 0");
  if (!statement) return std::unexpected(statement.error());
  std::int64_t upserted = 0;
  for (const DictionaryTerm& term : terms) {
    if (tombstoned.contains(term.id)) continue;
    statement->reset();
    const Status bound[] = {
        statement->bind_text(1, term.id),
        statement->bind_text(2, term.term),
        statement->bind_text(3, json_text::dump(nlohmann::ordered_json(term.alternatives))),
        statement->bind_text(4, term.category),
        statement->bind_int64(5, term.use_in_prompt ? 1 : 0),
        statement->bind_text(6, term.specialty),
        statement->bind_text(7, term.created_at),
    };
    // Keeps the last bind failure, and the statement runs only if there was none. A failed term is
    // logged by its length instead of its text and skipped, so the other terms still go in.
    Status ran;
    for (const Status& step : bound) {
      if (!step) ran = step;
    }
    if (ran) ran = statement->run();
    if (!ran) {
      kLog.warn("Failed to insert dictionary term ({} chars): {}", utf8::scalar_count(term.term), ran.error().detail);
      continue;
    }
    // Counts statements that ran, so a user-edited row that the upsert left unchanged is included.
    ++upserted;
  }
  return upserted;
}

}  // namespace

std::string id_migration_marker(std::string_view category) { return fmt::format("dictionary_ids_v2:{}", category); }

Result<std::int64_t> count_dictionary_terms(Database& db, std::string_view category) {
  return count_with_category(db, "SELECT COUNT(*) FROM dictionary WHERE category = ?1", category);
}

Result<std::int64_t> count_dictionary_tombstones(Database& db, std::string_view category) {
  return count_with_category(db, "SELECT COUNT(*) FROM dictionary_tombstones WHERE category = ?1", category);
}

Result<std::int64_t> migrate_legacy_dictionary_ids(Database& db, std::string_view category,
                                                   std::span<const DictionaryTerm> terms) {
  std::unordered_map<std::string, const DictionaryTerm*> by_legacy_id;
  // When two terms share a legacy id, the later one wins. The map points into terms, so the span
  // must stay valid throughout the migration.
  for (const DictionaryTerm& term : terms) by_legacy_id[legacy_dictionary_id(term.term, category)] = &term;

  auto moved = in_transaction(db, [&]() -> Result<std::int64_t> {
    auto rows = read_category_rows(db, category);
    if (!rows) return std::unexpected(rows.error());
    std::unordered_set<std::string> ids;
    for (const CategoryRow& row : *rows) ids.insert(row.id);

    std::int64_t count = 0;
    for (const CategoryRow& row : *rows) {
      // Rows whose id fails this test keep it, whatever their term.
      if (!is_stable_dictionary_id(row.id, category)) continue;
      std::string target;
      bool edited = false;
      if (const auto legacy = by_legacy_id.find(row.id); legacy != by_legacy_id.end()) {
        target = stable_dictionary_id(legacy->second->term, category);
        // A row under a preloaded term's legacy id but with different text counts as edited. It
        // moves to that term's new id and gets the flag, which keeps the following upsert from
        // refreshing it.
        edited = row.term != legacy->second->term;
      } else {
        target = stable_dictionary_id(row.term, category);
      }
      if (target == row.id) continue;
      if (ids.contains(target)) {
        // Two rows for one term: the user's edits outweigh an unedited copy.
        auto target_edited = is_user_modified(db, target);
        if (!target_edited) return std::unexpected(target_edited.error());
        // The row is dropped if it is unedited, or if both are edited; only an edited row
        // displaces an unedited target, which is deleted below to free the id. The target's flag
        // is read afresh, since an earlier move in this loop may have raised it.
        if (!(row.user_modified || edited) || *target_edited) {
          if (auto dropped = run_with_ids(db, "DELETE FROM dictionary WHERE id = ?1", row.id); !dropped) {
            return std::unexpected(dropped.error());
          }
          ids.erase(row.id);
          continue;
        }
        if (auto dropped = run_with_ids(db, "DELETE FROM dictionary WHERE id = ?1", target); !dropped) {
          return std::unexpected(dropped.error());
        }
      }
      if (auto updated = move_row(db, row.id, target, edited); !updated) return std::unexpected(updated.error());
      // Keeps ids in step with the table, so later rows are checked against the ids in use now.
      // Dropped duplicates do not reach the count.
      ids.erase(row.id);
      ids.insert(target);
      ++count;
    }
    // Written in the same transaction as the moves, and even when nothing moved. After a failure
    // no marker remains, so the next seeding migrates again.
    if (auto marked = database::set_meta_value(db, id_migration_marker(category), time_text::now_rfc3339_utc());
        !marked) {
      return std::unexpected(marked.error());
    }
    return count;
  });
  if (moved && *moved > 0) kLog.info("Dictionary id migration for {}: {} rows moved to stable ids", category, *moved);
  return moved;
}

Result<std::int64_t> seed_preloaded_dictionary(Database& db, std::string_view category,
                                               std::span<const DictionaryTerm> terms) {
  auto marker = database::get_meta_value(db, id_migration_marker(category));
  if (!marker) return std::unexpected(marker.error());
  // Only the marker's presence counts, not the time stored in it.
  if (!*marker) {
    if (auto migrated = migrate_legacy_dictionary_ids(db, category, terms); !migrated) {
      return std::unexpected(migrated.error());
    }
  }
  auto tombstoned = read_tombstoned_ids(db);
  if (!tombstoned) return std::unexpected(tombstoned.error());
  return in_transaction(db, [&] { return upsert_terms(db, terms, *tombstoned); });
}

}  // namespace ferrowhistle::dictionary
