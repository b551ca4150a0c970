/*
 * Joins the database, the format writers and run_export for the two kinds of export. Each first
 * makes one read under the lock, for the Library's reader or the audit totals, and gives up there
 * if it fails. The work handed to run_export then puts the opening, the records batch by batch and
 * the closing into the sink. The lock is taken anew for each batch and is free while the text is
 * built and written.
 */
#include "services/record_exports/record_exports.h"

#include <chrono>

#include "services/database/database_error.h"

namespace ferrowhistle::record_exports {
namespace {

// Records read under one hold of the database lock: this many, and no more once their texts
// reach the byte count, so that the pieces held at once stay small whatever the library holds.
constexpr std::size_t kRecordsPerRead = 500;
// Only the Library's read is given this limit; the audit log's batches are bounded by their count.
constexpr std::size_t kTextBytesPerRead = 4 * 1024 * 1024;

// Runs read under the database lock; a missing database or a failed read is the export's error.
template <class Read>
auto locked(const DatabaseSlot& slot, Read read)
    -> std::expected<typename std::invoke_result_t<Read, database::Database&>::value_type, std::string> {
  // The guard lives until the function returns, so the lock covers the read and the moving out of
  // its result. Callers use the result after the lock is gone.
  auto db = slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto result = read(**db);
  if (!result) return std::unexpected(result.error().display());
  return std::move(*result);
}

}  // namespace

std::expected<ExportOutcome, std::string> export_library(const DatabaseSlot& db, ExportControl& control,
                                                         platform::Shell& shell, const ExportPlace& place,
                                                         const LibraryExport& request) {
  // Opened before run_export, so a view that cannot be read is reported before the slot is claimed
  // or a file begun. The reader outlives the single holds of the lock and is handed the database
  // again for each batch.
  auto reader =
      locked(db, [&](database::Database& open) { return library::LibraryViewReader::open(open, request.view); });
  if (!reader) return std::unexpected(reader.error());
  const auto total =
      reader->total() ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*reader->total())) : std::nullopt;
  return run_export(control, shell, place.file, place.allowed_folders, total,
                    [&](ExportSink& sink) -> std::expected<void, std::string> {
                      LibraryFileWriter writer(request.format, request.dates, request.exported_at);
                      // A refused put ends the work as a success on purpose: run_export already
                      // knows whether a cancel or a write error caused it, and checks both before
                      // this result.
                      if (!sink.put(writer.opening())) return {};
                      while (true) {
                        auto records = locked(db, [&](database::Database& open) {
                          return reader->next(open, kRecordsPerRead, kTextBytesPerRead);
                        });
                        if (!records) return std::unexpected(records.error());
                        // An empty batch means the end of the view; a batch shorter than the limit
                        // does not, since the byte count can cut it short.
                        if (records->empty()) break;
                        for (const auto& record : *records) {
                          if (!sink.put(writer.record(record))) return {};
                          // Comes after the put, so a record refused by a cancel is not in the
                          // count the user gets.
                          sink.record_done();
                        }
                      }
                      // The answer needs no check, as nothing follows and run_export keeps the
                      // reason for a refusal itself.
                      sink.put(writer.closing());
                      return {};
                    });
}

std::expected<ExportOutcome, std::string> export_audit_log(const DatabaseSlot& db, ExportControl& control,
                                                           platform::Shell& shell, const ExportPlace& place,
                                                           AuditFormat format) {
  std::optional<audit::AuditStats> summary;
  std::optional<std::uint64_t> total;
  // The totals are counted under a lock hold of their own, before any entry is read, so they
  // describe the log at that moment. Unlike the writer, which can do without a summary, this
  // export stops when they cannot be read.
  auto stats = locked(db, [](database::Database& open) { return audit::compute_audit_stats(open); });
  if (!stats) return std::unexpected(stats.error());
  // Read before the next line moves the stats away.
  total = static_cast<std::uint64_t>(stats->total_events);
  summary = std::move(*stats);
  const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  // Taken once, before the file is begun, so the report carries the moment the export started and
  // not when it ended.
  const std::string generated_at = page_iso_time(now.time_since_epoch().count());
  return run_export(control, shell, place.file, place.allowed_folders, total,
                    [&](ExportSink& sink) -> std::expected<void, std::string> {
                      AuditFileWriter writer(format, generated_at, summary);
                      if (!sink.put(writer.opening())) return {};
                      std::optional<audit::AuditPosition> position;
                      while (true) {
                        auto entries = locked(db, [&](database::Database& open) {
                          return audit::audit_entries_after(open, position, kRecordsPerRead);
                        });
                        if (!entries) return std::unexpected(entries.error());
                        if (entries->empty()) break;
                        for (const auto& entry : *entries) {
                          if (!sink.put(writer.entry(entry))) return {};
                          sink.record_done();
                        }
                      }
                      sink.put(writer.closing());
                      return {};
                    });
}

}  // namespace ferrowhistle::record_exports
