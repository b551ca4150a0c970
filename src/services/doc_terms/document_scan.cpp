/*
 * Runs one document scan at a time on the task runtime and waits for its result. The paths are
 * checked before the control is started, so a refused request leaves the scan state untouched, and
 * exceptions derived from std::exception come back as an error text.
 */
#include "services/doc_terms/document_scan.h"

#include <fmt/format.h>

namespace ferrowhistle::doc_terms {

std::vector<std::string> document_scan_types() {
  return std::vector<std::string>(kDocumentScanTypes.begin(), kDocumentScanTypes.end());
}

std::expected<nlohmann::ordered_json, std::string> scan_documents(TaskRuntime& runtime, DocumentScanControl& control,
                                                                  const std::vector<std::string>& paths,
                                                                  const DocumentScanWorker& worker) {
  if (paths.empty()) return std::unexpected(std::string(kNoPathsMessage));
  if (paths.size() > kMaxChosenPaths) return std::unexpected(std::string(kTooManyPathsMessage));
  for (const std::string& path : paths) {
    if (path.size() > kMaxPathBytes) return std::unexpected(std::string(kPathTooLongMessage));
  }
  if (!control.try_start()) return std::unexpected(std::string(kScanRunningMessage));
  // Releases the control on each way out, after get() has returned or thrown. Because get()
  // blocks, the references captured by the task stay valid while the worker runs.
  struct Finish {
    DocumentScanControl& control;
    ~Finish() { control.finish(); }
  } finish{control};
  try {
    return runtime.run_blocking([&] { return worker(paths, control); }).get();
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("The scan stopped: {}", error.what()));
  }
}

}  // namespace ferrowhistle::doc_terms
