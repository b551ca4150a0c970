#pragma once
// Running a document scan: one at a time, on the blocking pool, stoppable between files. The
// reading of each document (text, Word, PDF, images) is the scan worker's.
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task_runtime.h"

namespace ferrowhistle::doc_terms {

inline constexpr std::string_view kNoPathsMessage = "Choose files or a folder.";
inline constexpr std::string_view kScanRunningMessage = "A scan is already running.";
// What one scan may be handed: the scan reads at most 500 files, and no path on this system is
// longer than 4096 bytes. A longer list or path is refused before any of it is looked at.
inline constexpr std::size_t kMaxChosenPaths = 1000;
inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr std::string_view kTooManyPathsMessage = "Choose up to 1000 files or folders at once.";
inline constexpr std::string_view kPathTooLongMessage = "A chosen path is too long to open.";

// The extensions, without the dot, of the documents a scan reads, in the order the picker shows.
inline constexpr std::array<std::string_view, 12> kDocumentScanTypes = {
    "txt", "md", "markdown", "docx", "pdf", "png", "jpg", "jpeg", "heic", "heif", "tif", "tiff"};
std::vector<std::string> document_scan_types();

// The scan flags, one set for the program. The cancel request is only ever set by the page's cancel and cleared
// by the start of a scan, so a cancel sent while nothing runs is forgotten by the next scan.
class DocumentScanControl {
 public:
  void request_cancel() { cancel_requested_.store(true, std::memory_order_release); }
  // What the worker reads before each file and once after the last one.
  bool cancel_requested() const { return cancel_requested_.load(std::memory_order_acquire); }

  // Claims the single scan slot; false when a scan runs.
  bool try_start() {
    if (running_.exchange(true)) return false;
    cancel_requested_.store(false, std::memory_order_release);
    return true;
  }
  void finish() { running_.store(false); }

 private:
  std::atomic<bool> cancel_requested_{false};
  std::atomic<bool> running_{false};
};

// The scan itself over the chosen files and folders, run on the blocking pool. It checks
// control.cancel_requested() before each file and after the last, and marks its result cancelled
// when it stopped early.
using DocumentScanWorker = std::function<std::expected<nlohmann::ordered_json, std::string>(
    const std::vector<std::string>& paths, const DocumentScanControl& control)>;

// Refuses an empty list and a second scan, clears any old cancel request, runs the worker on the
// blocking pool and waits for it. A worker that throws ends with "The scan stopped: {}".
std::expected<nlohmann::ordered_json, std::string> scan_documents(TaskRuntime& runtime, DocumentScanControl& control,
                                                                  const std::vector<std::string>& paths,
                                                                  const DocumentScanWorker& worker);

}  // namespace ferrowhistle::doc_terms
