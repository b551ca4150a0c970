/*
 * Reads audit_log as lists of entries, sums it up and checks its hash chain. The row readers share
 * one column list and turn each row into an AuditLogEntry through read_entry. Verification walks
 * the rows oldest first, recomputing each checksum from the one before, while the lists run newest
 * first by the same two keys. Database errors are passed up as results; a broken chain is a
 * finding, not an error. compute_audit_stats runs several queries, so its figures agree only while
 * the caller holds the database lock.
 */
#include "services/audit/audit_log.h"

#include <fmt/format.h>
#include <cmath>

#include "core/log.h"

namespace ferrowhistle::audit {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::audit"};

using database::ColumnType;
using database::DatabaseError;
using database::Statement;

// read_entry takes the columns by index, 0 to 12 in this order, so a change here needs the same
// change there.
constexpr std::string_view kColumns =
    "SELECT id, event_type, engine, edition, audio_source, audio_duration_secs, word_count, model_path, "
    "network_status, app_version, os_version, checksum, created_at FROM audit_log";

Result<AuditLogEntry> read_entry(const Statement& row) {
  AuditLogEntry entry;
  std::string* texts[] = {&entry.id, &entry.event_type, &entry.engine, &entry.edition, &entry.audio_source};
  for (int i = 0; i < 5; ++i) {
    auto text = row.text(i);
    if (!text) return std::unexpected(text.error());
    *texts[i] = std::move(*text);
  }
  // NULL is tested first so that an absent duration stays apart from 0.0; the checksum text writes
  // None for one and Some(0.0) for the other.
  if (row.column_type(5) != ColumnType::Null) {
    auto duration = row.real(5);
    if (!duration) return std::unexpected(duration.error());
    entry.audio_duration_secs = *duration;
  }
  if (row.column_type(6) != ColumnType::Null) {
    auto words = row.int64(6);
    if (!words) return std::unexpected(words.error());
    entry.word_count = *words;
  }
  std::string* rest[] = {&entry.model_path, &entry.network_status, &entry.app_version,
                         &entry.os_version, &entry.checksum,       &entry.created_at};
  for (int i = 0; i < 6; ++i) {
    auto text = row.text(7 + i);
    if (!text) return std::unexpected(text.error());
    *rest[i] = std::move(*text);
  }
  return entry;
}

Result<std::vector<AuditLogEntry>> read_entries(Statement& statement) {
  std::vector<AuditLogEntry> entries;
  while (true) {
    auto stepped = statement.step();
    if (!stepped) return std::unexpected(stepped.error());
    if (!*stepped) return entries;
    auto entry = read_entry(statement);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
}

Result<std::optional<std::string>> single_optional_text(Database& db, std::string_view sql) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(DatabaseError::query("Query returned no rows"));
  // MIN and MAX over an empty table still give one row, holding NULL; that becomes an empty
  // optional, while no row at all is an error.
  if (statement->column_type(0) == ColumnType::Null) return std::optional<std::string>();
  auto text = statement->text(0);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

Result<double> single_real(Database& db, std::string_view sql) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(DatabaseError::query("Query returned no rows"));
  return statement->real(0);
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const AuditStats& stats) {
  // An absent text is written as null, so the keys first_event and last_event are present even for
  // an empty log.
  const auto optional_text = [](const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
  };
  json = nlohmann::ordered_json{{"total_events", stats.total_events},
                                {"total_transcriptions", stats.total_transcriptions},
                                {"total_audio_seconds", stats.total_audio_seconds},
                                {"total_words", stats.total_words},
                                {"first_event", optional_text(stats.first_event)},
                                {"last_event", optional_text(stats.last_event)},
                                {"chain_valid", stats.chain_valid}};
}

Result<std::vector<AuditLogEntry>> list_recent_audit_entries(Database& db, std::optional<std::int64_t> limit) {
  auto statement = db.prepare(fmt::format("{} ORDER BY seq DESC, rowid DESC LIMIT ?1", kColumns));
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_int64(1, limit.value_or(kDefaultAuditListLimit)); !bound) {
    return std::unexpected(bound.error());
  }
  return read_entries(*statement);
}

Result<std::vector<AuditLogEntry>> audit_entries_after(Database& db, std::optional<AuditPosition>& position,
                                                       std::size_t count) {
  // seq and rowid go in behind created_at, which leaves indexes 0 to 12 as read_entry expects them
  // and makes the new ones 13 and 14.
  std::string columns(kColumns);
  columns.insert(columns.find(" FROM"), ", seq, rowid");
  // After seq 7, rowid 12 come rows with seq 7 and a rowid below 12, then seq 6 and lower. Paging
  // by key and not by offset means that entries appended between calls do not shift the next page.
  // Without a position ?1 and ?2 are missing from the text, yet ?3 keeps index 3.
  auto statement = db.prepare(fmt::format("{} {} ORDER BY seq DESC, rowid DESC LIMIT ?3", columns,
                                          position ? "WHERE seq < ?1 OR (seq = ?1 AND rowid < ?2)" : ""));
  if (!statement) return std::unexpected(statement.error());
  if (position) {
    if (auto bound = statement->bind_int64(1, position->seq); !bound) return std::unexpected(bound.error());
    if (auto bound = statement->bind_int64(2, position->rowid); !bound) return std::unexpected(bound.error());
  }
  if (auto bound = statement->bind_int64(3, static_cast<std::int64_t>(count)); !bound) {
    return std::unexpected(bound.error());
  }
  std::vector<AuditLogEntry> entries;
  while (true) {
    auto stepped = statement->step();
    if (!stepped) return std::unexpected(stepped.error());
    if (!*stepped) return entries;
    auto entry = read_entry(*statement);
    if (!entry) return std::unexpected(entry.error());
    auto seq = statement->int64(13);
    auto rowid = statement->int64(14);
    if (!seq) return std::unexpected(seq.error());
    if (!rowid) return std::unexpected(rowid.error());
    // Moved with each row, so it ends on the last one read; when no rows are left it stays as it
    // was.
    position = AuditPosition{*seq, *rowid};
    entries.push_back(std::move(*entry));
  }
}

// The checksum is left alone, so an entry whose engine or model path really changes here no longer
// matches it; verification has to work on the stored rows, as find_chain_break does.
void mask_audit_entries(std::vector<AuditLogEntry>& entries) {
  for (AuditLogEntry& entry : entries) {
    entry.engine = kMaskedEngine;
    entry.model_path = kMaskedModelPath;
  }
}

Result<std::optional<ChainBreak>> find_chain_break(Database& db) {
  // The ascending form of the order in which the writer looks up the newest row; another order
  // would check entries against the wrong predecessor.
  auto statement = db.prepare(fmt::format("{} ORDER BY seq ASC, rowid ASC", kColumns));
  if (!statement) return std::unexpected(statement.error());
  // Entry by entry: a long log is checked without being held whole.
  std::string previous(kGenesis);
  while (true) {
    auto stepped = statement->step();
    if (!stepped) return std::unexpected(stepped.error());
    if (!*stepped) return std::optional<ChainBreak>();
    auto entry = read_entry(*statement);
    if (!entry) return std::unexpected(entry.error());
    std::string expected = entry_checksum(previous, hashed_fields(*entry));
    // Each checksum covers the one before it. If a field of row 2 was changed, row 2 differs; if
    // its checksum was replaced to match, row 3 differs, since it was hashed over the old one. The
    // walk stops at the first difference.
    if (expected != entry->checksum) return ChainBreak{entry->id, std::move(expected), entry->checksum};
    previous = std::move(entry->checksum);
  }
}

Result<bool> check_audit_chain(Database& db) {
  auto broken = find_chain_break(db);
  if (!broken) return std::unexpected(broken.error());
  if (*broken) {
    kLog.warn("Audit chain broken at entry {}: expected {}, got {}", (*broken)->entry_id, (*broken)->expected,
              (*broken)->stored);
    return false;
  }
  return true;
}

Result<AuditStats> compute_audit_stats(Database& db) {
  AuditStats stats;
  auto events = database::query_int64(db, "SELECT COUNT(*) FROM audit_log");
  if (!events) return std::unexpected(events.error());
  auto transcriptions =
      database::query_int64(db, "SELECT COUNT(*) FROM audit_log WHERE event_type = 'transcription_complete'");
  if (!transcriptions) return std::unexpected(transcriptions.error());
  // SUM over no rows is NULL, which COALESCE turns into 0.0 so that an empty log still has a real
  // to read.
  auto seconds = single_real(
      db, "SELECT COALESCE(SUM(audio_duration_secs), 0.0) FROM audit_log WHERE audio_duration_secs IS NOT NULL");
  if (!seconds) return std::unexpected(seconds.error());
  auto words =
      database::query_int64(db, "SELECT COALESCE(SUM(word_count), 0) FROM audit_log WHERE word_count IS NOT NULL");
  if (!words) return std::unexpected(words.error());
  auto first = single_optional_text(db, "SELECT MIN(created_at) FROM audit_log");
  if (!first) return std::unexpected(first.error());
  auto last = single_optional_text(db, "SELECT MAX(created_at) FROM audit_log");
  if (!last) return std::unexpected(last.error());
  auto valid = check_audit_chain(db);
  if (!valid) return std::unexpected(valid.error());
  stats.total_events = *events;
  stats.total_transcriptions = *transcriptions;
  stats.total_audio_seconds = *seconds;
  stats.total_words = *words;
  stats.first_event = std::move(*first);
  stats.last_event = std::move(*last);
  stats.chain_valid = *valid;
  return stats;
}

}  // namespace ferrowhistle::audit
