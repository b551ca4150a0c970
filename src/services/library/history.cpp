/*
 * Writes transcription records through one prepared upsert statement and reads the newest ones
 * back as a list. A caller prepares an upserter, then calls upsert once per record; the
 * single-record function does both steps itself. A failed prepare or bind ends the call early and
 * is handed back as its error.
 */
#include "services/library/history.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "services/database/lenient_rows.h"
#include "services/database/row_readers.h"
#include "services/library/rows.h"
#include "util/json_text.h"

namespace ferrowhistle::library {
namespace {

// ON CONFLICT ... DO UPDATE rather than INSERT OR REPLACE: REPLACE deletes the old row without
// running the delete trigger, which leaves stale full-text entries behind.
constexpr std::string_view kUpsert =
    "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at, "
    "is_favorite, tags, target_app) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
    "ON CONFLICT(id) DO UPDATE SET text = excluded.text, source = excluded.source, "
    "duration_ms = excluded.duration_ms, audio_length_secs = excluded.audio_length_secs, "
    "created_at = excluded.created_at, updated_at = excluded.updated_at, is_favorite = excluded.is_favorite, "
    "tags = excluded.tags, target_app = excluded.target_app";

}  // namespace

// The constructor is private, so an upserter comes into being only around a statement that
// compiled. That statement belongs to db's connection and must not be used after it closes.
Result<TranscriptionUpserter> TranscriptionUpserter::prepare(Database& db) {
  auto statement = db.prepare(kUpsert);
  if (!statement) return std::unexpected(statement.error());
  return TranscriptionUpserter(std::move(*statement));
}

Status TranscriptionUpserter::upsert(const TranscriptionRecord& record) {
  const std::string tags = json_text::dump(nlohmann::ordered_json(record.tags));
  // The statement is reused for each record, and SQLite refuses to bind to one that has been
  // stepped and not reset.
  statement_.reset();
  // All ten binds run, in order, before the loop looks at the first result; the first failure is
  // returned and the row is not written. The indexes must match ?1 to ?10 in kUpsert.
  for (auto bound : {statement_.bind_text(1, record.id), statement_.bind_text(2, record.text),
                     statement_.bind_text(3, record.source), statement_.bind_int64(4, record.duration_ms),
                     statement_.bind_real(5, record.audio_length_secs), statement_.bind_text(6, record.created_at),
                     statement_.bind_text(7, record.updated_at), statement_.bind_int64(8, record.is_favorite ? 1 : 0),
                     statement_.bind_text(9, tags), statement_.bind_text(10, record.target_app)}) {
    if (!bound) return bound;
  }
  return statement_.run();
}

Status upsert_transcription(Database& db, const TranscriptionRecord& record) {
  auto upserter = TranscriptionUpserter::prepare(db);
  if (!upserter) return std::unexpected(upserter.error());
  return upserter->upsert(record);
}

Result<std::vector<TranscriptionRecord>> get_recent_transcriptions(Database& db, std::int32_t limit) {
  // The id settles the order among equal created_at values, so LIMIT cuts at the same row each
  // time; a limit of 0 gives an empty list.
  auto statement = db.prepare(fmt::format("SELECT {} FROM transcriptions ORDER BY created_at DESC, id DESC LIMIT ?1",
                                          database::kTranscriptionColumns));
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_int64(1, limit); !bound) return std::unexpected(bound.error());
  return collect_rows(*statement, [](const database::Statement& row) -> Result<TranscriptionRecord> {
    return database::read_transcription_row_leniently(row);
  });
}

}  // namespace ferrowhistle::library
