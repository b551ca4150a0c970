/*
 * Counts how often in a row a misrecognised text was corrected to the same wording. A recording
 * trims both texts, writes the row in one upsert, then reads the count back to log the moment it
 * reaches the active threshold.
 */
#include "services/database/correction_candidates.h"

#include "core/log.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::database {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::database"};

// The count at which a correction of ordinary words starts to apply.
constexpr std::int64_t kActiveCount = 3;

Status upsert_candidate(Database& db, std::string_view original, std::string_view corrected) {
  // The conflict clause needs a unique index on original with NOCASE collation. SQLite evaluates
  // the SET expressions against the old row, so the CASE sees the previous corrected text. "jon"
  // -> "John" twice gives 2; "Jon" -> "Joan" then resets it to 1.
  auto statement = db.prepare(
      "INSERT INTO correction_candidates (original, corrected, occurrence_count, auto_added, created_at, updated_at) "
      "VALUES (?1, ?2, 1, 0, datetime('now'), datetime('now')) "
      "ON CONFLICT(original COLLATE NOCASE) DO UPDATE SET "
      "occurrence_count = CASE WHEN corrected = excluded.corrected THEN occurrence_count + 1 ELSE 1 END, "
      "corrected = excluded.corrected, updated_at = datetime('now')");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, original); !bound) return bound;
  if (auto bound = statement->bind_text(2, corrected); !bound) return bound;
  return statement->run();
}

Result<std::int64_t> read_count(Database& db, std::string_view original) {
  // The collation must match the upsert's, or "Jon" would miss a row first stored as "jon".
  auto statement = db.prepare("SELECT occurrence_count FROM correction_candidates WHERE original = ?1 COLLATE NOCASE");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, original); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(DatabaseError::not_found("correction candidate"));
  return statement->int64(0);
}

}  // namespace

Status record_correction_candidate(Database& db, std::string_view original, std::string_view corrected) {
  original = text::trim_white_space(original);
  corrected = text::trim_white_space(corrected);
  // The comparison minds case, so "jon" -> "Jon" is recorded.
  if (original.empty() || corrected.empty() || original == corrected) return {};
  if (auto written = upsert_candidate(db, original, corrected); !written) return written;
  // Only a note in the log: the recording itself already succeeded.
  if (auto count = read_count(db, original); count && *count == kActiveCount) {
    // Testing for equality logs the step to 3 and stays quiet at 4 and beyond.
    kLog.info("Learned correction now active ({} -> {} chars)", utf8::scalar_count(original),
              utf8::scalar_count(corrected));
  }
  return {};
}

}  // namespace ferrowhistle::database
