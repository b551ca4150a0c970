/*
 * Appends entries to the hash-chained log. append_audit_entry settles the edition, takes the
 * database lock and hands an AuditEvent on; write_audit_entry reads the newest checksum, fills in
 * the entry, hashes both together and inserts the row. The lookup and the insert need one unbroken
 * lock, since two writers that read the same newest checksum would both chain to it. Errors come
 * back from write_audit_entry and end as log lines in write_audit_entry_or_log.
 */
#include "services/audit/audit_writer.h"

#include <fmt/format.h>

#include <cmath>

#include "core/log.h"
#include "core/program_version.h"
#include "platform/os_version.h"
#include "services/audit/edition_state.h"
#include "util/time_text.h"
#include "util/uuid.h"

namespace ferrowhistle::audit {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::audit"};

using database::ColumnType;
using database::DatabaseError;
using database::Result;

// The newest row's checksum, "genesis" for an empty table.
Result<std::string> previous_checksum(database::Database& db) {
  // The exact reverse of the order in which find_chain_break walks the log, so the row found here
  // is the one the new entry will be checked against.
  auto statement = db.prepare("SELECT checksum FROM audit_log ORDER BY seq DESC, rowid DESC LIMIT 1");
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::string(kGenesis);
  if (statement->column_type(0) == ColumnType::Null) {
    return std::unexpected(DatabaseError::query("the newest audit entry has no checksum"));
  }
  return statement->text(0);
}

}  // namespace

std::expected<AuditLogEntry, DatabaseError> write_audit_entry(database::Database& db, const AuditEvent& event) {
  AuditLogEntry entry;
  entry.created_at = time_text::now_rfc3339_utc();
  auto previous = previous_checksum(db);
  if (!previous) return std::unexpected(previous.error());

  entry.id = uuid::new_v4();
  entry.event_type = event.event_type;
  entry.engine = kEngineName;
  entry.edition = event.edition;
  entry.audio_source = event.audio_source;
  // SQLite stores NaN as NULL; hashing it as absent keeps the row verifiable.
  if (event.duration_secs && !std::isnan(*event.duration_secs)) entry.audio_duration_secs = event.duration_secs;
  entry.word_count = event.word_count;
  entry.model_path = kModelPath;
  entry.network_status = kNetworkStatus;
  entry.app_version = core::program_version();
  entry.os_version = platform::os_version_text();
  // Computed last, because it covers every field set above; changing one of them after this line
  // would leave a row that fails verification.
  entry.checksum = entry_checksum(*previous, hashed_fields(entry));

  // seq is worked out inside the insert as the highest one plus 1: 1 for an empty table, 42 after
  // 41. The new row therefore sorts last in the chain, whatever its created_at says.
  auto statement = db.prepare(
      "INSERT INTO audit_log (id, event_type, engine, edition, audio_source, audio_duration_secs, word_count, "
      "model_path, network_status, app_version, os_version, checksum, created_at, seq) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, (SELECT COALESCE(MAX(seq), 0) + 1 FROM audit_log))");
  if (!statement) return std::unexpected(statement.error());
  // The parameters are bound by number, and NULL is bound for an absent duration or word count so
  // that read_entry gives it back as absent.
  const database::Status bindings[] = {
      statement->bind_text(1, entry.id),
      statement->bind_text(2, entry.event_type),
      statement->bind_text(3, entry.engine),
      statement->bind_text(4, entry.edition),
      statement->bind_text(5, entry.audio_source),
      entry.audio_duration_secs ? statement->bind_real(6, *entry.audio_duration_secs) : statement->bind_null(6),
      entry.word_count ? statement->bind_int64(7, *entry.word_count) : statement->bind_null(7),
      statement->bind_text(8, entry.model_path),
      statement->bind_text(9, entry.network_status),
      statement->bind_text(10, entry.app_version),
      statement->bind_text(11, entry.os_version),
      statement->bind_text(12, entry.checksum),
      statement->bind_text(13, entry.created_at),
  };
  for (const auto& bound : bindings) {
    if (!bound) return std::unexpected(bound.error());
  }
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  return entry;
}

void append_audit_entry(EditionState& editions, const DatabaseSlot& db, std::string_view event_type,
                        std::string_view edition, std::string_view audio_source, std::optional<double> duration_secs,
                        std::optional<std::int64_t> word_count) {
  // Recorded before the connection is looked at, so the edition is kept even without a database.
  std::string resolved = editions.resolve(edition);
  // connection stays in scope until the write is done, so the lock covers both the lookup and the
  // insert.
  auto connection = db->lock();
  if (!*connection) {
    kLog.warn("Audit: database not available, skipping audit log");
    return;
  }
  write_audit_entry_or_log(**connection, AuditEvent{std::string(event_type), std::move(resolved),
                                                    std::string(audio_source), duration_secs, word_count});
}

// Database errors arrive here as a result, failures of the id or hash functions as exceptions, and
// both end in a warning.
void write_audit_entry_or_log(database::Database& db, const AuditEvent& event) {
  try {
    if (auto written = write_audit_entry(db, event); !written) {
      kLog.warn("Failed to write audit log entry: {}", written.error().display());
    }
  } catch (const std::exception& error) {
    // No random bytes or no SHA-256: the entry is lost, the caller carries on.
    kLog.warn("Failed to write audit log entry: {}", error.what());
  }
}

}  // namespace ferrowhistle::audit
