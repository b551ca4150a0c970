#include "platform/linux/document_reader/child_document_readers.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/log.h"
#include "platform/child_process.h"
#include "platform/linux/document_reader/document_reading_protocol.h"
#include "platform/linux/document_reader/landlock.h"
#include "platform/linux/document_reader/private_file_view.h"
#include "platform/linux/process_relaunch.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::document_reader"};

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kCancelCheck{100};

// The helper confines its file reads with the kernel's Landlock and a private view of the file
// system; said once which of them this kernel lacks.
void note_confinement_once() {
  static const bool noted = [] {
    const bool landlock = landlock_version() > 0;
    const bool views = private_file_views_allowed();
    if (!landlock && !views) {
      kLog.warn(
          "The kernel offers neither Landlock nor user namespaces: the document helper runs with its "
          "system-call filter only, and can read, list and examine any file this user can");
    } else if (!landlock) {
      kLog.info(
          "The kernel offers no Landlock: the document helper sees only its document and the system's "
          "libraries, fonts and recognition data, through a private view of the file system");
    } else if (!views) {
      kLog.info(
          "The kernel allows no user namespaces: the document helper reads only its document and the "
          "system's files, but can see which other paths exist, with their sizes and times");
    }
    return true;
  }();
  (void)noted;
}

// One helper process holding one open file. Any failure (an answer too late, too long or
// malformed, the helper gone, a cancel) kills it, and from then on every request answers none.
class ReaderChild {
 public:
  ReaderChild(ChildProcess process, ReadingCancelled cancelled, const DocumentReaderLimits& limits)
      : process_(std::move(process)),
        output_(process_.take_output()),
        cancelled_(std::move(cancelled)),
        limits_(limits),
        file_deadline_(Clock::now() + limits.file_deadline) {}
  ~ReaderChild() {
    if (output_ >= 0) ::close(output_);
  }
  ReaderChild(const ReaderChild&) = delete;
  ReaderChild& operator=(const ReaderChild&) = delete;

  // The payload of the answer to the request, or none.
  std::optional<std::string> ask(std::string_view request) {
    if (broken_) return std::nullopt;
    if (!process_.write_all(fmt::format("{}\n", request))) return fail();
    return receive();
  }

  // The payload of the next answer (the first one is about opening the file), or none.
  std::optional<std::string> receive() {
    if (broken_) return std::nullopt;
    const auto deadline = std::min(Clock::now() + limits_.answer_deadline, file_deadline_);
    std::size_t newline = 0;
    while ((newline = buffer_.find('\n')) == std::string::npos) {
      if (buffer_.size() > document_reading::kMaxHeaderBytes || !read_more(deadline)) return fail();
    }
    const std::string header = buffer_.substr(0, newline);
    buffer_.erase(0, newline + 1);
    if (header == document_reading::kNone) return std::nullopt;
    const auto size = document_reading::payload_size(header);
    if (!size || *size > limits_.max_answer_bytes) return fail();
    while (buffer_.size() < *size) {
      if (!read_more(deadline)) return fail();
    }
    std::string payload = buffer_.substr(0, *size);
    buffer_.erase(0, *size);
    return payload;
  }

  // Whether the helper ended for want of time: a deadline passed, or its processor time ran out.
  bool ran_out_of_time() const { return out_of_time_; }

 private:
  std::nullopt_t fail() {
    broken_ = true;
    process_.kill();
    const auto exit = process_.wait();
    if (exit && !exit->exited && exit->code == SIGXCPU) out_of_time_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
    return std::nullopt;
  }

  bool read_more(Clock::time_point deadline) {
    for (;;) {
      if (cancelled_ && cancelled_()) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        out_of_time_ = true;
        return false;
      }
      pollfd ready{.fd = output_, .events = POLLIN, .revents = 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(std::min(left, kCancelCheck).count()));
      if (polled < 0 && errno != EINTR) return false;
      if (polled <= 0) continue;
      std::array<char, 65536> chunk;
      const ssize_t got = ::read(output_, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffer_.append(chunk.data(), static_cast<std::size_t>(got));
      return true;
    }
  }

  ChildProcess process_;
  int output_;
  ReadingCancelled cancelled_;
  DocumentReaderLimits limits_;
  Clock::time_point file_deadline_;
  std::string buffer_;
  bool broken_ = false;
  bool out_of_time_ = false;
};

// The helper holding the file, and its answer about opening it; none when it could not start or
// could not open the file.
struct StartedReader {
  std::shared_ptr<ReaderChild> child;
  std::string opening;
};

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves the helper's address space for its shadow before main, so the helper
// cannot bound it: its own resident-memory limit, set at start, ends the helper instead. Its
// quarantine of freed blocks is kept small, or a long document's freed pages alone would reach the
// limit.
std::string sanitizer_options_with_memory_bound(std::uint64_t memory_bytes) {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  const std::string before = inherited != nullptr && *inherited != '\0' ? std::string(inherited) + ":" : "";
  return fmt::format("{}hard_rss_limit_mb={}:quarantine_size_mb=16", before,
                     std::max<std::uint64_t>(memory_bytes >> 20, 1));
}
#endif

std::optional<StartedReader> start_reader(const DocumentReaderLaunch& launch, std::string_view kind,
                                          const std::filesystem::path& path) {
  if (launch.program.empty()) return std::nullopt;
  note_confinement_once();
  ChildCommand command;
  command.arguments = {launch.program.string(), std::string(kind), std::to_string(launch.limits.memory_bytes),
                       std::to_string(launch.limits.cpu_seconds), path.string()};
  command.working_folder = std::filesystem::path("/");
  command.input = ChildInput::Pipe;
  // Nothing of the program's environment: the helper finds its libraries and data by their
  // built-in paths, and recognises on one thread that sleeps while it waits.
  command.inherit_environment = false;
  command.environment = {{"OMP_WAIT_POLICY", "passive"}, {"OMP_THREAD_LIMIT", "1"}};
#if defined(__SANITIZE_ADDRESS__)
  command.environment["ASAN_OPTIONS"] = sanitizer_options_with_memory_bound(launch.limits.memory_bytes);
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer build's helper reports as the program does.
  for (const char* name : {"LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name); value != nullptr) command.environment[name] = value;
  }
#endif
  auto process = ChildProcess::spawn(command);
  if (!process) return std::nullopt;
  auto child = std::make_shared<ReaderChild>(std::move(*process), launch.cancelled, launch.limits);
  auto opening = child->receive();
  if (!opening) return std::nullopt;
  return StartedReader{std::move(child), std::move(*opening)};
}

std::optional<GreyImage> image_answer(const std::optional<std::string>& payload) {
  if (!payload) return std::nullopt;
  return document_reading::decode_image(*payload);
}

RecognizedText recognized_answer(ReaderChild& child, std::string_view request) {
  const auto payload = child.ask(request);
  auto text = payload ? document_reading::decode_recognized(*payload) : std::nullopt;
  if (text) return std::move(*text);
  return std::unexpected(ReadingFailure{child.ran_out_of_time() ? ReadingFailure::Kind::TooSlow
                                                                : ReadingFailure::Kind::RecognitionFailed});
}

class ChildPdfPage final : public PdfPage {
 public:
  ChildPdfPage(std::shared_ptr<ReaderChild> child, int index, document_reading::PageBox box)
      : child_(std::move(child)), index_(index), box_(box) {}
  std::string text() override { return child_->ask(fmt::format("text {}", index_)).value_or(""); }
  double crop_width() override { return box_.width; }
  double crop_height() override { return box_.height; }
  int rotation() override { return box_.rotation; }
  std::optional<GreyImage> render(int width, int height) override {
    return image_answer(child_->ask(fmt::format("render {} {} {}", index_, width, height)));
  }
  // Drawn and recognised in the helper; the cancel reaches it through the launch.
  RecognizedText recognize(int width, int height, const std::function<bool()>&) override {
    return recognized_answer(*child_, fmt::format("recognize {} {} {}", index_, width, height));
  }

 private:
  std::shared_ptr<ReaderChild> child_;
  int index_;
  document_reading::PageBox box_;
};

class ChildPdfDocument final : public PdfDocument {
 public:
  ChildPdfDocument(std::shared_ptr<ReaderChild> child, document_reading::PdfOpening opening)
      : child_(std::move(child)), opening_(opening) {}
  bool is_locked() override { return opening_.locked; }
  int page_count() override { return opening_.pages; }
  std::unique_ptr<PdfPage> page(int index) override {
    const auto box = child_->ask(fmt::format("page {}", index));
    const auto parsed = box ? document_reading::parse_page_box(*box) : std::nullopt;
    if (!parsed) return nullptr;
    return std::make_unique<ChildPdfPage>(child_, index, *parsed);
  }
  bool out_of_time() override { return child_->ran_out_of_time(); }

 private:
  std::shared_ptr<ReaderChild> child_;
  document_reading::PdfOpening opening_;
};

class ChildPictureFile final : public PictureFile {
 public:
  ChildPictureFile(std::shared_ptr<ReaderChild> child, int frames) : child_(std::move(child)), frames_(frames) {}
  int frame_count() override { return frames_; }
  std::expected<GreyImage, FrameRefusal> thumbnail(int index, int max_side) override {
    return document_reading::decode_frame(child_->ask(fmt::format("thumbnail {} {}", index, max_side)));
  }
  RecognizedText recognize(int index, int max_side, const std::function<bool()>&) override {
    return recognized_answer(*child_, fmt::format("recognize {} {}", index, max_side));
  }

 private:
  std::shared_ptr<ReaderChild> child_;
  int frames_;
};

}  // namespace

std::filesystem::path document_reader_beside_program() {
  const auto program = ProcSelfLauncher{}.current_executable();
  if (!program) return {};
  return program->parent_path() / kDocumentReaderProgram;
}

bool document_reader_runs(const std::filesystem::path& program) {
  std::error_code error;
  return !program.empty() && std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0;
}

std::unique_ptr<PdfDocument> ChildPdfReader::open(const std::filesystem::path& path) {
  auto started = start_reader(launch_, document_reading::kPdf, path);
  const auto opening = started ? document_reading::parse_pdf_opening(started->opening) : std::nullopt;
  if (!opening) return nullptr;
  return std::make_unique<ChildPdfDocument>(std::move(started->child), *opening);
}

std::unique_ptr<PictureFile> ChildPictureReader::open(const std::filesystem::path& path) {
  auto started = start_reader(launch_, document_reading::kPicture, path);
  const auto frames = started ? document_reading::parse_count(started->opening) : std::nullopt;
  if (!frames) return nullptr;
  return std::make_unique<ChildPictureFile>(std::move(started->child), *frames);
}

}  // namespace ferrowhistle::platform
