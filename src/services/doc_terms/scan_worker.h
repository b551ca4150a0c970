#pragma once
// The document scan's work: gathering the chosen files (with the scan's limits), reading each by
// its kind, reporting progress, and finding the candidate terms of everything read.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/page_event.h"
#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/doc_terms/document_readers.h"
#include "services/doc_terms/document_scan.h"

namespace ferrowhistle::doc_terms {

inline constexpr std::size_t kMaxScanFiles = 500;
inline constexpr int kMaxScanDepth = 8;
inline constexpr std::uint64_t kMaxScanFileBytes = 26'214'400;
inline constexpr std::uint64_t kMaxScanTotalBytes = 262'144'000;

// Where a scan is: files done of all, and the page of the file being read (0 of 0 between files).
struct ScanProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string file;
  std::uint64_t page = 0;
  std::uint64_t pages = 0;
  bool ocr = false;  // the page is being read from its picture
};

nlohmann::ordered_json to_json(const ScanProgress& progress);

inline constexpr pages::Field kScanProgressFields[] = {
    {"done", pages::types::integer}, {"total", pages::types::integer}, {"file", pages::types::text},
    {"page", pages::types::integer}, {"pages", pages::types::integer}, {"ocr", pages::types::flag},
};
inline constexpr pages::Event<ScanProgress> kProgressEvent{"doc-terms-progress",
                                                           pages::types::shape(kScanProgressFields)};

// What the dictionary already holds, by candidate key.
struct DictionaryMarks {
  std::unordered_set<std::string> always_on_keys;
  std::unordered_map<std::string, std::vector<std::string>> set_names_by_key;
};

// Read under the database lock; empty without a database or when listing fails.
DictionaryMarks read_dictionary_marks(const DatabaseSlot& db_slot);

// The extension (after the last dot that is not the name's first character) is one the scan reads.
bool is_scan_type(const std::filesystem::path& path);

// The last component, or the whole path when that is not a plain name; invalid UTF-8 replaced.
std::string display_name(const std::filesystem::path& path);

nlohmann::ordered_json scan_documents_worker(const std::vector<std::string>& paths, const DictionaryMarks& marks,
                                             const DocumentReaders& readers, platform::Shell& shell,
                                             const DocumentScanControl& control);

// The whole command: checks, the one-scan rule, the dictionary marks, the worker on the blocking
// pool, and the closing log line.
std::expected<nlohmann::ordered_json, std::string> run_document_scan(const DatabaseSlot& db_slot,
                                                                     platform::Shell& shell, TaskRuntime& runtime,
                                                                     const DocumentReaders& readers,
                                                                     DocumentScanControl& control,
                                                                     const std::vector<std::string>& paths);

}  // namespace ferrowhistle::doc_terms
