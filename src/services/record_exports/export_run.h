#pragma once
// Writing an export the core makes itself, piece by piece, into the file the user chose: one export
// at a time, its progress sent to the pages, stoppable between pieces. The pieces go to a file
// without a name in the chosen folder, which takes the chosen name only when it is whole, so a
// failure or a cancel leaves nothing under that name.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/page_event.h"
#include "platform/shell.h"

namespace ferrowhistle::record_exports {

inline constexpr std::string_view kExportRunning = "An export is already running. Wait for it to finish or cancel it.";

class ExportControl {
 public:
  // Claims the one export slot, forgetting any earlier cancel; false while an export runs.
  bool try_start() {
    if (running_.exchange(true)) return false;
    cancel_requested_.store(false, std::memory_order_release);
    return true;
  }
  void finish() { running_.store(false); }
  void request_cancel() { cancel_requested_.store(true, std::memory_order_release); }
  bool cancel_requested() const { return cancel_requested_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_requested_{false};
};

// Records written so far, of how many when that is known.
struct ExportProgress {
  std::uint64_t done = 0;
  std::optional<std::uint64_t> total;
};
nlohmann::ordered_json to_json(const ExportProgress& progress);

inline constexpr pages::Field kExportProgressFields[] = {
    {"done", pages::types::integer},
    {"total", pages::types::nullable(pages::types::integer)},
};
inline constexpr pages::Event<ExportProgress> kExportProgressEvent{"export-progress",
                                                                   pages::types::shape(kExportProgressFields)};

struct ExportOutcome {
  std::uint64_t written = 0;
  bool cancelled = false;
};
nlohmann::ordered_json to_json(const ExportOutcome& outcome);

// What an export writes: `put` takes each piece of the file in order, `record_done` counts a
// record or entry; an error text ends the export. Called with the slot held, on the caller's thread.
struct ExportSink {
  std::function<bool(std::string_view piece)> put;  // false: stop (cancelled or the write failed)
  std::function<void()> record_done;
};
using ExportWork = std::function<std::expected<void, std::string>(ExportSink& sink)>;

// Checks the file's extension and folder as every export does, claims the slot, and runs work into
// the file. A refusal, a failed write and a failure of the work come back as the sentence for the
// user; a cancel as an outcome with cancelled set and no file written.
std::expected<ExportOutcome, std::string> run_export(ExportControl& control, platform::Shell& shell,
                                                     const std::filesystem::path& file,
                                                     std::span<const std::filesystem::path> allowed_folders,
                                                     std::optional<std::uint64_t> total, const ExportWork& work);

}  // namespace ferrowhistle::record_exports
