#pragma once
// Appending entries to the hash-chained audit log.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"
#include "services/audit/audit_entry.h"
#include "services/audit/edition_state.h"
#include "services/database/database.h"

namespace ferrowhistle::audit {

inline constexpr std::string_view kEngineName = "local-speech-engine";
inline constexpr std::string_view kModelPath = "local-only";
inline constexpr std::string_view kNetworkStatus = "audio_and_text_local";

struct AuditEvent {
  std::string event_type;
  std::string edition;  // resolved by EditionState::resolve
  std::string audio_source;
  std::optional<double> duration_secs;
  std::optional<std::int64_t> word_count;
};

// Writes one entry chained to the newest row, under the caller's database lock, and gives it.
// An unreadable previous checksum fails the append: chaining to "genesis" while rows exist would
// break the chain for good. The error is the database's (Query).
std::expected<AuditLogEntry, database::DatabaseError> write_audit_entry(database::Database& db,
                                                                        const AuditEvent& event);

// write_audit_entry under the caller's lock, a failure logged instead of answered.
void write_audit_entry_or_log(database::Database& db, const AuditEvent& event);

// The writer the pipelines call: resolves the edition (recording it in editions), locks the
// connection and writes the entry. Never fails towards the caller; a missing connection or a
// failed write is logged.
void append_audit_entry(EditionState& editions, const DatabaseSlot& db, std::string_view event_type,
                        std::string_view edition, std::string_view audio_source, std::optional<double> duration_secs,
                        std::optional<std::int64_t> word_count);

}  // namespace ferrowhistle::audit
