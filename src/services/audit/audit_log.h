#pragma once
// Reading the audit log, its summary and the verification of its hash chain. The caller holds the
// database lock, so no entry is seen half written.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/audit/audit_entry.h"
#include "services/database/database.h"

namespace ferrowhistle::audit {

using database::Database;
using database::Result;

inline constexpr std::string_view kMaskedEngine = "local-speech-engine";
inline constexpr std::string_view kMaskedModelPath = "local-only";
inline constexpr std::int64_t kDefaultAuditListLimit = 200;
inline constexpr std::int64_t kAuditExportLimit = 100000;

struct AuditStats {
  std::int64_t total_events = 0;
  std::int64_t total_transcriptions = 0;
  double total_audio_seconds = 0.0;
  std::int64_t total_words = 0;
  std::optional<std::string> first_event;
  std::optional<std::string> last_event;
  bool chain_valid = true;

  friend bool operator==(const AuditStats&, const AuditStats&) = default;
};
void to_json(nlohmann::ordered_json& json, const AuditStats& stats);

// The first entry whose stored checksum differs from the recomputed one.
struct ChainBreak {
  std::string entry_id;
  std::string expected;  // recomputed
  std::string stored;
};

// Newest first (seq, then rowid); a negative limit means all.
Result<std::vector<AuditLogEntry>> list_recent_audit_entries(Database& db, std::optional<std::int64_t> limit);

// Where a reading of the whole log stands: the seq and rowid of the last entry read.
struct AuditPosition {
  std::int64_t seq = 0;
  std::int64_t rowid = 0;
};

// Up to count entries newest first (seq, then rowid) after `position`, which is moved to the last
// one read; from the newest when it is empty.
Result<std::vector<AuditLogEntry>> audit_entries_after(Database& db, std::optional<AuditPosition>& position,
                                                       std::size_t count);

// Entries as they may leave the program: engine and model path replaced by fixed words.
void mask_audit_entries(std::vector<AuditLogEntry>& entries);

// Recomputes every checksum from "genesis" in seq, rowid order; nothing when the chain holds.
Result<std::optional<ChainBreak>> find_chain_break(Database& db);
// find_chain_break as true/false, logging the broken entry.
Result<bool> check_audit_chain(Database& db);

Result<AuditStats> compute_audit_stats(Database& db);

}  // namespace ferrowhistle::audit
