/*
 * Carries one export from the checks on the chosen path to its outcome. The work passed in sees
 * only a sink: its pieces go through the cancel check to the file writer, and its record counts
 * become progress events. Why a run stopped is kept in locals beside the writing callback, since
 * that callback can hand back only an error number.
 */
#include "services/record_exports/export_run.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>

#include "services/exports/export_destination.h"
#include "services/exports/export_file.h"

namespace ferrowhistle::record_exports {
namespace {

// Often enough for a moving bar, seldom enough to cost nothing next to the writing.
constexpr auto kProgressEvery = std::chrono::milliseconds(150);

}  // namespace

nlohmann::ordered_json to_json(const ExportProgress& progress) {
  return {{"done", progress.done},
          {"total", progress.total ? nlohmann::ordered_json(*progress.total) : nlohmann::ordered_json(nullptr)}};
}

nlohmann::ordered_json to_json(const ExportOutcome& outcome) {
  return {{"written", outcome.written}, {"cancelled", outcome.cancelled}};
}

std::expected<ExportOutcome, std::string> run_export(ExportControl& control, platform::Shell& shell,
                                                     const std::filesystem::path& file,
                                                     std::span<const std::filesystem::path> allowed_folders,
                                                     std::optional<std::uint64_t> total, const ExportWork& work) {
  if (!exports::has_export_extension(file)) return std::unexpected(std::string(exports::kExportExtensionMessage));
  std::filesystem::path folder;
  if (auto refused = exports::resolve_export_folder(file, allowed_folders, folder)) return std::unexpected(*refused);
  // Claimed after the path checks, so a refused path returns without a slot to give back.
  if (!control.try_start()) return std::unexpected(std::string(kExportRunning));
  // Frees the slot on every way out from here, an exception included.
  struct Finish {
    ExportControl& control;
    ~Finish() { control.finish(); }
  } finish{control};

  ExportProgress progress{0, total};
  auto last_sent = std::chrono::steady_clock::now();
  shell.emit_all(kExportProgressEvent, progress);
  std::optional<std::string> failure;
  bool cancelled = false;
  const auto written = exports::replace_file_in_folder(
      folder, file.filename().string(),
      [&](const exports::PutPiece& put) -> int {
        int write_error = 0;
        ExportSink sink{
            [&](std::string_view piece) {
              // A cancel is noticed only when the next piece is put; one that comes after the last
              // piece changes nothing.
              if (control.cancel_requested()) {
                cancelled = true;
                return false;
              }
              write_error = put(piece);
              return write_error == 0;
            },
            [&] {
              // Counted even when no event is due; the event after the file is saved brings the
              // page to the final count.
              ++progress.done;
              const auto now = std::chrono::steady_clock::now();
              if (now - last_sent < kProgressEvery) return;
              last_sent = now;
              shell.emit_all(kExportProgressEvent, progress);
            },
        };
        auto done = work(sink);
        // The work may return success after a refused put, so the two flags are looked at before
        // its result.
        if (cancelled) return ECANCELED;
        if (write_error != 0) return write_error;
        if (!done) {
          failure = std::move(done.error());
          return EIO;
        }
        return 0;
      },
      exports::FileAccess::Shared);
  // Cancel and failure come before the written check, which would otherwise report ECANCELED or
  // EIO as a failed save.
  if (cancelled) return ExportOutcome{progress.done, true};
  if (failure) {
    // The full stop is added only when missing: "Disk full" and "Disk full." both give "The export
    // stopped: Disk full. Nothing was saved."
    return std::unexpected(
        fmt::format("The export stopped: {}{} Nothing was saved.", *failure, failure->ends_with('.') ? "" : "."));
  }
  if (!written) return std::unexpected(exports::save_failure(file, written.error()));
  shell.emit_all(kExportProgressEvent, progress);
  return ExportOutcome{progress.done, false};
}

}  // namespace ferrowhistle::record_exports
