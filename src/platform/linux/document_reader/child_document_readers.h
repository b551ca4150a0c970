#pragma once
// PDF files and pictures read, and their text recognised, in a helper process of this program's
// own, so that a file built to exhaust memory or time costs only that process: it runs with memory
// and processor limits, each answer (a page) and the whole file have deadlines, and a cancel or a
// missed deadline kills it. A file whose helper died reads as one that cannot be opened, or as
// pages that cannot be taken from it; one whose deadline passed, as one that took too long.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/document_pictures.h"

namespace ferrowhistle::platform {

// The helper's file name, installed beside the program.
inline constexpr std::string_view kDocumentReaderProgram = "ferrowhistle-document-reader";

struct DocumentReaderLimits {
  std::uint64_t memory_bytes = std::uint64_t{1} << 30;
  unsigned cpu_seconds = 300;
  // For each answer, so for each page drawn and recognised.
  std::chrono::milliseconds answer_deadline{60'000};
  // For everything asked of one file.
  std::chrono::milliseconds file_deadline{300'000};
  // A drawn page of the largest size asked for fits with room to spare.
  std::size_t max_answer_bytes = std::size_t{64} << 20;
};

// Asked while waiting for an answer; true ends the helper at once.
using ReadingCancelled = std::function<bool()>;

// The helper beside the running program; an empty path when the program's own path is unknown.
std::filesystem::path document_reader_beside_program();
// Whether program is an executable file this process may start.
bool document_reader_runs(const std::filesystem::path& program);

// Which helper runs a file, and how it is held.
struct DocumentReaderLaunch {
  std::filesystem::path program;
  ReadingCancelled cancelled;
  DocumentReaderLimits limits;
};

class ChildPdfReader final : public PdfReader {
 public:
  explicit ChildPdfReader(DocumentReaderLaunch launch) : launch_(std::move(launch)) {}
  std::unique_ptr<PdfDocument> open(const std::filesystem::path& path) override;

 private:
  DocumentReaderLaunch launch_;
};

class ChildPictureReader final : public PictureReader {
 public:
  explicit ChildPictureReader(DocumentReaderLaunch launch) : launch_(std::move(launch)) {}
  std::unique_ptr<PictureFile> open(const std::filesystem::path& path) override;

 private:
  DocumentReaderLaunch launch_;
};

}  // namespace ferrowhistle::platform
