#pragma once
// One row of audit_log as it is read and shown.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "services/audit/audit_hash.h"

namespace ferrowhistle::audit {

struct AuditLogEntry {
  std::string id;
  std::string event_type;
  std::string engine;
  std::string edition;
  std::string audio_source;
  std::optional<double> audio_duration_secs;
  std::optional<std::int64_t> word_count;
  std::string model_path;
  std::string network_status;
  std::string app_version;
  std::string os_version;
  std::string checksum;
  std::string created_at;

  friend bool operator==(const AuditLogEntry&, const AuditLogEntry&) = default;
};

// Members in declaration order; an absent (or non-finite) duration and an absent word count are null.
void to_json(nlohmann::ordered_json& json, const AuditLogEntry& entry);

// The fields the checksum covers, viewing entry's texts.
HashedFields hashed_fields(const AuditLogEntry& entry);

}  // namespace ferrowhistle::audit
