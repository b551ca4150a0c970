/*
 * Gathers the chosen files into one list, reads them in order, feeds their pages to a single
 * candidate finder and returns the findings as JSON. run_document_scan hands scan_documents a
 * closure that first reads the dictionary marks and then runs scan_documents_worker. A file that
 * fails adds its name and a reason to the skipped list and the loop goes on, while a cancel or the
 * total size limit ends the loop and keeps what was read so far.
 */
#include "services/doc_terms/scan_worker.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "core/log.h"
#include "services/database/database.h"
#include "services/database/list_queries.h"
#include "services/doc_terms/candidate_finder.h"
#include "services/doc_terms/docx_text.h"
#include "util/regular_file.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::doc_terms {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::doc_terms"};
namespace fs = std::filesystem;

struct ScanSkip {
  std::string file;
  std::string reason;
};

// The file list being built, shared by every level of the folder walk. Once the limit flag is set,
// the walk unwinds without adding more.
struct Collected {
  std::vector<fs::path> files;
  // Keeps a file that was chosen both by itself and through its folder from being read twice.
  // Paths are compared as written, not resolved, so two different routes to one file count as two.
  std::set<fs::path> seen;
  std::vector<ScanSkip> skipped;
  bool limit = false;

  void add(const fs::path& path) {
    if (seen.insert(path).second) files.push_back(path);
  }
};

// Adds the supported files of a folder and its subfolders. The chosen folder is depth 0, so files
// up to eight folders below it are reached. A folder that cannot be listed is passed over without
// a skip entry.
void collect_scan_files(Collected& collected, const fs::path& folder, int depth) {
  if (depth > kMaxScanDepth || collected.limit) return;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    entries.push_back(it->path());
  }
  // Directory order is unspecified, so sorting makes the same folder give the same files, and the
  // same first 500, each time.
  std::ranges::sort(entries);
  for (const auto& entry : entries) {
    // Tested before the next entry is looked at, so exactly 500 files with nothing after them do
    // not raise the flag.
    if (collected.files.size() == kMaxScanFiles) {
      collected.limit = true;
      return;
    }
    // Hidden files and folders are left out here, though a hidden file chosen directly is still
    // considered.
    if (entry.filename().native().starts_with('.')) continue;
    // The link itself is examined, not its target. A link is then neither folder nor regular file
    // and is passed over, which also keeps a link to a parent folder from sending the walk round
    // in circles.
    const auto status = fs::symlink_status(entry, error);
    if (error) continue;
    if (fs::is_directory(status)) {
      collect_scan_files(collected, entry, depth + 1);
      if (collected.limit) return;
    } else if (fs::is_regular_file(status) && is_scan_type(entry)) {
      collected.add(entry);
    }
  }
}

std::string not_a_file_reason(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::fifo:
      return "Is a pipe, not a file";
    case fs::file_type::socket:
      return "Is a socket, not a file";
    case fs::file_type::block:
    case fs::file_type::character:
      return "Is a device, not a file";
    default:
      return "Is not a file that can be read";
  }
}

// Sorts what the user chose into files to read and entries to skip with a reason. Unlike the
// folder walk, which passes over unsupported files in silence, a directly chosen one is always
// named.
Collected collect_chosen(const std::vector<std::string>& paths) {
  Collected collected;
  for (const auto& chosen : paths) {
    if (collected.files.size() == kMaxScanFiles) {
      collected.limit = true;
      break;
    }
    const fs::path path(chosen);
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error || !fs::exists(status)) {
      collected.skipped.push_back({display_name(path), "Could not be opened"});
    } else if (fs::is_directory(status)) {
      // A chosen link accepted below is judged by its own name's extension; its target is only met
      // when the file is opened.
      collect_scan_files(collected, path, 0);
    } else if (fs::is_regular_file(status) || fs::is_symlink(status)) {
      if (is_scan_type(path)) {
        collected.add(path);
      } else {
        collected.skipped.push_back({display_name(path), "Not a supported file type"});
      }
    } else {
      // A chosen pipe, socket or device is named with the reason; it is never opened.
      collected.skipped.push_back({display_name(path), not_a_file_reason(status)});
    }
  }
  return collected;
}

// Both size messages share this wording: 26,214,400 bytes divided by 1,048,576 gives "Larger than
// 25 MB".
std::string larger_than_text(std::string_view prefix) {
  return fmt::format("{} than {} MB", prefix, kMaxScanFileBytes / (1024 * 1024));
}

// The whole file, at most one byte beyond the per-file limit. A pipe or device under the name
// (or behind a link) is not a file to read and is never waited on.
std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
  auto file = regular_file::open_regular_file(path);
  if (!file) return std::unexpected(std::string("could not be opened"));
  auto bytes = regular_file::read_up_to(*file, kMaxScanFileBytes);
  if (!bytes) return std::unexpected(std::string("could not be read"));
  // The scan loop has already compared the size on disk, so this catches a file that grew since
  // then or whose size could not be read.
  if (bytes->size() > kMaxScanFileBytes) return std::unexpected(larger_than_text("is larger"));
  return std::move(*bytes);
}

// Reads a plain text or Word file as a document of one page.
std::expected<DocPages, std::string> read_text_file(const fs::path& path, bool word_document) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string text;
  if (word_document) {
    auto body = read_docx_text(*bytes);
    if (!body) return std::unexpected(docx_failure_reason(body.error()));
    text = std::move(*body);
  } else {
    text = decode_plain_text(*bytes);
  }
  DocPages pages;
  // The cut is needed for Word text too, since docx_body_text may run a little past the limit. It
  // falls on a character boundary so no UTF-8 sequence is split.
  pages.pages.push_back({std::string(cut_at_char_boundary(text, kMaxDocTextBytes)), false});
  return pages;
}

// Picks the reader by extension alone; the content is not examined. PDFs and images go to the
// supplied readers, and whatever remains is read as Word or plain text.
std::expected<DocPages, std::string> read_document(const fs::path& path, const DocumentReaders& readers,
                                                   const ReportPage& report_page, const DocumentScanControl& control) {
  const std::string extension = text::ascii_lowercase(path.extension().string());
  if (extension == ".pdf" || extension == ".png" || extension == ".jpg" || extension == ".jpeg" ||
      extension == ".tif" || extension == ".tiff" || extension == ".heic" || extension == ".heif") {
    auto read = extension == ".pdf" ? read_pdf_text(readers, path, report_page, control)
                                    : read_image_text(readers, path, report_page, control);
    // Text files are cut in read_text_file; the pages from the PDF and image readers are capped
    // here instead.
    if (read) read->pages = cap_document_text(std::move(read->pages));
    return read;
  }
  return read_text_file(path, extension == ".docx");
}

// The readers word their reasons to follow a file name, as in "could not be opened", while the
// skipped list shows them alone as "Could not be opened". Only a leading ASCII letter is changed.
std::string raise_first(std::string reason) {
  if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] = text::ascii_upper(reason[0]);
  return reason;
}

ScanProgress progress(std::uint64_t done, std::uint64_t total, const std::string& file, std::uint64_t page,
                      std::uint64_t pages, bool ocr) {
  return {done, total, file, page, pages, ocr};
}

}  // namespace

// The keys repeat those in kScanProgressFields, so a change to one needs the same change in the
// other.
nlohmann::ordered_json to_json(const ScanProgress& progress) {
  return {{"done", progress.done}, {"total", progress.total}, {"file", progress.file},
          {"page", progress.page}, {"pages", progress.pages}, {"ocr", progress.ocr}};
}

bool is_scan_type(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  // "notes" has no dot and ".txt" has it first, so neither has an extension, while
  // "report.final.PDF" gives "pdf".
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = text::ascii_lowercase(std::string_view(name).substr(dot + 1));
  return std::ranges::find(kDocumentScanTypes, extension) != kDocumentScanTypes.end();
}

std::string display_name(const fs::path& path) {
  const fs::path name = path.filename();
  // A path ending in a slash has an empty filename, so "docs/" is shown whole instead of as a
  // blank name.
  if (name.empty() || name == "." || name == "..") return utf8::decode_lossy(path.native());
  return utf8::decode_lossy(name.native());
}

// Sorts the dictionary's terms by whether they belong to a set. The database lock lasts only for
// this call, so it is not held while documents are read.
DictionaryMarks read_dictionary_marks(const DatabaseSlot& db_slot) {
  DictionaryMarks marks;
  auto db = db_slot->lock();
  if (!*db) return marks;
  auto terms = database::list_dictionary_terms(**db);
  if (!terms) {
    kLog.warn("Document scan: the dictionary could not be listed: {}", terms.error().display());
    return marks;
  }
  for (const auto& term : *terms) {
    // Marks are filed under the key and not the spelling, so terms that share a key share one
    // entry.
    const std::string key = candidate_key(text::trim_white_space(term.term));
    if (term.vocab_set.empty()) {
      marks.always_on_keys.insert(key);
      continue;
    }
    auto& names = marks.set_names_by_key[key];
    // Several terms can share both key and set, and the set is then listed once.
    if (std::ranges::find(names, term.vocab_set) == names.end()) names.push_back(term.vocab_set);
  }
  return marks;
}

// Runs the scan on the calling thread and always returns a full result, even when cancelled or
// when nothing could be read. With no files the loop is skipped and the counts stay at zero.
nlohmann::ordered_json scan_documents_worker(const std::vector<std::string>& paths, const DictionaryMarks& marks,
                                             const DocumentReaders& readers, platform::Shell& shell,
                                             const DocumentScanControl& control) {
  Collected collected = collect_chosen(paths);
  std::vector<ScanSkip> skipped = std::move(collected.skipped);
  // Stays JSON null unless a limit was met. It holds one message, so the size limit below replaces
  // the file count one.
  nlohmann::ordered_json capped = nullptr;
  if (collected.limit) capped = fmt::format("Only the first {} files were read.", kMaxScanFiles);

  CandidateFinder finder;
  std::uint64_t files_read = 0, words = 0, ocr_pages = 0;
  bool cancelled = false;
  std::uint64_t total_bytes = 0;
  const std::uint64_t n = collected.files.size();
  for (std::uint64_t i = 0; i < n; ++i) {
    const fs::path& path = collected.files[i];
    if (control.cancel_requested()) {
      cancelled = true;
      break;
    }
    const std::string name = display_name(path);
    shell.emit_all(kProgressEvent, progress(i, n, name, 0, 0, false));
    std::error_code error;
    std::uint64_t size = fs::file_size(path, error);
    // An unknown size counts as zero so that neither limit rejects the file, and the read itself
    // then reports what is wrong.
    if (error) size = 0;
    if (size > kMaxScanFileBytes) {
      skipped.push_back({name, larger_than_text("Larger")});
      continue;
    }
    // Reaching the total exactly is allowed: after 240 MB a 10 MB file is read, but a 15 MB one
    // ends the scan, even if smaller files follow.
    if (total_bytes + size > kMaxScanTotalBytes) {
      capped = fmt::format("Stopped after {} MB of files. Pick fewer files to read the rest.",
                           kMaxScanTotalBytes / (1024 * 1024));
      break;
    }
    // Counted before the read, so a file that then fails still uses up part of the total.
    total_bytes += size;
    // Lets a reader report pages while its file is open; the file count stays at i because this
    // file is not done yet.
    const ReportPage report_page = [&](std::uint64_t page, std::uint64_t pages, bool ocr) {
      shell.emit_all(kProgressEvent, progress(i, n, name, page, pages, ocr));
    };
    auto read = read_document(path, readers, report_page, control);
    if (!read) {
      skipped.push_back({name, raise_first(std::move(read.error()))});
      continue;
    }
    // A partly read file is listed as skipped for its lost pages and still counted as read, so the
    // two figures can add up to more than the files chosen.
    if (read->unreadable > 0) {
      const std::string_view pages = read->unreadable == 1 ? "page" : "pages";
      // Stopped by the file's deadline, the reading says so as a page's deadline does.
      skipped.push_back({name, read->timed_out
                                   ? fmt::format("Took too long to read ({} {} not read)", read->unreadable, pages)
                                   : fmt::format("{} {} could not be read", read->unreadable, pages)});
    }
    // files_read goes up only after this loop, so it serves as the file's zero-based number among
    // those read, and each page of a file carries the same number.
    for (const auto& page : read->pages) words += finder.add_page(page, files_read);
    ocr_pages += read->recognized;
    ++files_read;
  }
  // Catches a cancel that arrived during the last file, after the loop's final check.
  if (control.cancel_requested()) cancelled = true;
  // Sent even when the loop ended early, so listeners see the count reach its total.
  shell.emit_all(kProgressEvent, progress(n, n, "", 0, 0, false));

  nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
  // The marks come in only now, once every page has been added.
  for (const auto& candidate : finder.finish_candidates(marks.always_on_keys, marks.set_names_by_key)) {
    candidates.push_back(to_json(candidate));
  }
  nlohmann::ordered_json skipped_json = nlohmann::ordered_json::array();
  for (const auto& skip : skipped) skipped_json.push_back({{"file", skip.file}, {"reason", skip.reason}});
  return {{"candidates", std::move(candidates)},
          {"files_read", files_read},
          {"skipped", std::move(skipped_json)},
          {"words", words},
          {"capped", capped},
          {"cancelled", cancelled},
          {"ocr_pages", ocr_pages}};
}

std::expected<nlohmann::ordered_json, std::string> run_document_scan(const DatabaseSlot& db_slot,
                                                                     platform::Shell& shell, TaskRuntime& runtime,
                                                                     const DocumentReaders& readers,
                                                                     DocumentScanControl& control,
                                                                     const std::vector<std::string>& paths) {
  // The closure captures by reference, which holds because scan_documents waits for the worker
  // before it returns.
  auto result =
      scan_documents(runtime, control, paths,
                     [&](const std::vector<std::string>& chosen,
                         const DocumentScanControl& flags) -> std::expected<nlohmann::ordered_json, std::string> {
                       const DictionaryMarks marks = read_dictionary_marks(db_slot);
                       return scan_documents_worker(chosen, marks, readers, shell, flags);
                     });
  if (result) {
    // These keys and types must match the object scan_documents_worker builds, as get throws on a
    // value of another type.
    kLog.info("Document scan: {} files read, {} skipped, {} candidates{}", (*result)["files_read"].get<std::uint64_t>(),
              (*result)["skipped"].size(), (*result)["candidates"].size(),
              (*result)["cancelled"].get<bool>() ? " (cancelled)" : "");
  }
  return result;
}

}  // namespace ferrowhistle::doc_terms
