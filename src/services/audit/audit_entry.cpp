/*
 * Gives an audit entry two forms: ordered JSON with its checksum, and the set of hashed fields
 * without it.
 */
#include "services/audit/audit_entry.h"

#include <cmath>

namespace ferrowhistle::audit {

void to_json(nlohmann::ordered_json& json, const AuditLogEntry& entry) {
  // A missing, NaN or infinite duration becomes null, as JSON has no number for the latter two;
  // hashed_fields() passes the duration on unchanged.
  const auto duration = entry.audio_duration_secs && std::isfinite(*entry.audio_duration_secs)
                            ? nlohmann::ordered_json(*entry.audio_duration_secs)
                            : nlohmann::ordered_json(nullptr);
  // ordered_json keeps insertion order, so the order here is the order of the output. A word count
  // of 0 stays 0; only an absent one is null.
  json = nlohmann::ordered_json{
      {"id", entry.id},
      {"event_type", entry.event_type},
      {"engine", entry.engine},
      {"edition", entry.edition},
      {"audio_source", entry.audio_source},
      {"audio_duration_secs", duration},
      {"word_count", entry.word_count ? nlohmann::ordered_json(*entry.word_count) : nlohmann::ordered_json(nullptr)},
      {"model_path", entry.model_path},
      {"network_status", entry.network_status},
      {"app_version", entry.app_version},
      {"os_version", entry.os_version},
      {"checksum", entry.checksum},
      {"created_at", entry.created_at}};
}

HashedFields hashed_fields(const AuditLogEntry& entry) {
  // Filled by position, so the order must follow the members of HashedFields.
  return HashedFields{entry.id,          entry.event_type,   entry.engine,
                      entry.edition,     entry.audio_source, entry.audio_duration_secs,
                      entry.word_count,  entry.model_path,   entry.network_status,
                      entry.app_version, entry.os_version,   entry.created_at};
}

}  // namespace ferrowhistle::audit
