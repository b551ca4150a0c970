#pragma once
// The Library's and the audit log's exports, read from the database a piece at a time and written
// into the file as they are read; the Library's alone is declared in record_exports/library_export.h.
#include <string>

#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/record_exports/audit_formats.h"
#include "services/record_exports/export_run.h"
#include "services/record_exports/library_export.h"

namespace ferrowhistle::record_exports {

// The whole log, newest first, with its totals in the JSON report's summary.
std::expected<ExportOutcome, std::string> export_audit_log(const DatabaseSlot& db, ExportControl& control,
                                                           platform::Shell& shell, const ExportPlace& place,
                                                           AuditFormat format);

}  // namespace ferrowhistle::record_exports
