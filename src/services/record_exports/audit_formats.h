#pragma once
// The audit log's export files, written an entry at a time: a CSV table and a JSON report, byte for
// byte as the pages wrote them when they built the whole file.
#include <cstdint>
#include <optional>
#include <string>

#include "services/audit/audit_entry.h"
#include "services/audit/audit_log.h"

namespace ferrowhistle::record_exports {

enum class AuditFormat { Csv, Json };

class AuditFileWriter {
 public:
  // generated_at: the moment of the export (the report's generated_at); summary: the log's totals,
  // none when they could not be read.
  AuditFileWriter(AuditFormat format, std::string generated_at, std::optional<audit::AuditStats> summary);

  std::string opening() const;
  std::string entry(const audit::AuditLogEntry& entry);
  std::string closing() const;

 private:
  AuditFormat format_;
  std::string generated_at_;
  std::optional<audit::AuditStats> summary_;
  std::uint64_t entries_ = 0;
};

// A number with exactly `digits` digits after the point, a tie rounded up in magnitude, as the
// pages' toFixed writes it.
std::string page_fixed(double value, int digits);

// The UTC time as the pages' toISOString writes it: "2024-03-09T14:05:07.123Z".
std::string page_iso_time(std::int64_t unix_ms);

}  // namespace ferrowhistle::record_exports
