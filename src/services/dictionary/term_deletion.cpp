/*
 * Removes dictionary rows by id or by category and leaves tombstones for those whose id has a
 * tombstone category. The two public functions take the database lock, hold it for the whole
 * operation and turn database errors into message texts; the helpers work on the open database and
 * rely on that lock. Tombstones and the delete share a transaction: a row removed without its
 * tombstone would come back at the next seeding if it is a preloaded term.
 */
#include "services/dictionary/term_deletion.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "services/database/database_error.h"
#include "services/database/transaction.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/learning_targets.h"
#include "util/time_text.h"

namespace ferrowhistle::dictionary {
namespace {

using database::Database;
using database::Result;

// Keeps two outcomes apart: an empty optional means that no row has the id, an error means that
// the read failed.
Result<std::optional<std::string>> read_term_text(Database& db, std::string_view id) {
  auto statement = db.prepare("SELECT term FROM dictionary WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, id); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::string>();
  auto term = statement->text(0);
  if (!term) return std::unexpected(term.error());
  return std::optional<std::string>(std::move(*term));
}

// The ids are collected in full before the caller writes tombstones, so no query on the table is
// still being stepped during those writes.
Result<std::vector<std::string>> read_category_ids(Database& db, std::string_view category) {
  auto statement = db.prepare("SELECT id FROM dictionary WHERE category = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, category); !bound) return std::unexpected(bound.error());
  return database::read_text_column(*statement);
}

Result<std::int64_t> delete_where(Database& db, std::string_view sql, std::string_view value) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, value); !bound) return std::unexpected(bound.error());
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  return db.changes();
}

// The learned id to tombstone with the row: only for a row that exists and is not learned itself.
Result<std::optional<std::string>> companion_of(Database& db, std::string_view id,
                                                const std::optional<std::string>& term) {
  if (!term || id.starts_with(kLearnedIdPrefix)) return std::optional<std::string>();
  auto targets = list_learning_targets(db);
  if (!targets) return std::unexpected(targets.error());
  return learned_companion_id(*term, *targets);
}

Result<bool> delete_term(Database& db, std::string_view id) {
  auto term = read_term_text(db, id);
  if (!term) return std::unexpected(term.error());
  // The companion is derived from the term's text, which is gone once the row is deleted, so both
  // are read before the transaction starts.
  auto companion = companion_of(db, id, *term);
  if (!companion) return std::unexpected(companion.error());

  return database::in_transaction(db, [&]() -> Result<bool> {
    const std::string now = time_text::now_rfc3339_utc();
    // A tombstone needs both an existing row and an id that has a tombstone category. An unknown
    // id therefore writes none, gets no companion either, and ends as false.
    if (const auto category = tombstone_category(id); *term && category) {
      if (auto written = write_tombstone(db, id, *category, now); !written) return std::unexpected(written.error());
    }
    // Uses the same timestamp as the row's own tombstone, and is written even when the row's id
    // has no tombstone category.
    if (*companion) {
      if (auto written = write_tombstone(db, **companion, "learned", now); !written) {
        return std::unexpected(written.error());
      }
    }
    auto deleted = delete_where(db, "DELETE FROM dictionary WHERE id = ?1", id);
    if (!deleted) return std::unexpected(deleted.error());
    // False means that there was no such row; it is not a failure.
    return *deleted > 0;
  });
}

Result<std::int64_t> delete_category(Database& db, std::string_view category) {
  return database::in_transaction(db, [&]() -> Result<std::int64_t> {
    // Has to come before the delete, since the ids are what the tombstones are written for and
    // cannot be read afterwards.
    auto ids = read_category_ids(db, category);
    if (!ids) return std::unexpected(ids.error());
    const std::string now = time_text::now_rfc3339_utc();
    for (const std::string& id : *ids) {
      const auto tombstone = tombstone_category(id);
      // Such a row is still deleted below, only without a tombstone. Learned companions are not
      // looked up here, unlike in delete_term.
      if (!tombstone) continue;
      if (auto written = write_tombstone(db, id, *tombstone, now); !written) return std::unexpected(written.error());
    }
    // The answer counts rows, not tombstones: three rows of which one has no tombstone category
    // give 3.
    return delete_where(db, "DELETE FROM dictionary WHERE category = ?1", category);
  });
}

}  // namespace

std::expected<bool, std::string> delete_dictionary_term(const DatabaseSlot& db_slot, std::string_view id) {
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto deleted = delete_term(**db, id);
  if (!deleted) return std::unexpected(fmt::format("Failed to delete term: {}", deleted.error().display()));
  return *deleted;
}

std::expected<std::int64_t, std::string> delete_dictionary_by_category(const DatabaseSlot& db_slot,
                                                                       std::string_view category) {
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto deleted = delete_category(**db, category);
  if (!deleted) {
    return std::unexpected(fmt::format("Failed to delete terms by category: {}", deleted.error().display()));
  }
  return *deleted;
}

}  // namespace ferrowhistle::dictionary
