/*
 * Writes log records to a file with an echo, or to a single descriptor, and opens and rotates that
 * file. Both sinks pass a record through RepeatedLines first, then format what it lets through and
 * write it whole. In the file sink bytes_written_ decides when write_log_record has the file
 * rotated and reopened. mutex_ is held for the file and its count, but not for the echo.
 */
#include "core/log_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "core/write_whole.h"

namespace ferrowhistle::log {
namespace fs = std::filesystem;
namespace {

void chmod_regular_file(const fs::path& path) {
  std::error_code ec;
  // chmod follows symlinks, so a link at this name is skipped rather than changing the mode of its
  // target.
  if (fs::is_regular_file(fs::symlink_status(path, ec))) ::chmod(path.c_str(), 0600);
}

}  // namespace

fs::path rotated_log_path(const fs::path& path, int n) { return fs::path(path.string() + "." + std::to_string(n)); }

void rotate_log_file(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return;
  const auto size = fs::file_size(path, ec);
  if (ec || size < kLogRotateBytes) return;
  const fs::path first = rotated_log_path(path, 1);
  const fs::path second = rotated_log_path(path, 2);
  // Oldest first, so that no rename lands on a file still wanted: .2 goes, .1 becomes .2, the
  // current file becomes .1. Errors are passed over because .1 and .2 may not exist yet.
  fs::remove(second, ec);
  fs::rename(first, second, ec);
  fs::rename(path, first, ec);
  chmod_regular_file(first);
  chmod_regular_file(second);
}

int open_log_file(const fs::path& path, std::error_code& error) {
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return -1;
    ::chmod(path.parent_path().c_str(), 0700);
  }
  rotate_log_file(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return -1;
  }
  // The mode given to open counts only for a file it creates; this also narrows one that was
  // already there.
  while (::fchmod(fd, 0600) != 0 && errno == EINTR) {
  }
  error.clear();
  return fd;
}

LogFileWriter::LogFileWriter(fs::path path, std::uint64_t bytes_written, int fd, Colour colour, int echo_fd)
    : path_(std::move(path)), bytes_written_(bytes_written), fd_(fd), colour_(colour), echo_fd_(echo_fd) {}

namespace {

std::string summary_record(const RepeatedLines::Summary& summary, Colour colour) {
  // Built as an ordinary record, stamped with the present time, so the count of repeats is laid
  // out like any other line.
  const spdlog::details::log_msg record(spdlog::source_loc{}, summary.target,
                                        static_cast<spdlog::level::level_enum>(summary.level), summary.message);
  return format_record(record, colour);
}

// Writes `record` unless it repeats the one before, after the count of the repeats before it when
// that is due; `write` takes the formatted bytes.
template <class Write>
void write_unless_repeated(RepeatedLines& repeats, const spdlog::details::log_msg& record, Colour colour,
                           Write&& write) {
  const auto step =
      repeats.next(std::string_view(record.logger_name.data(), record.logger_name.size()), record.level,
                   std::string_view(record.payload.data(), record.payload.size()), RepeatedLines::Clock::now());
  if (step.summary) write(summary_record(*step.summary, colour));
  if (step.write) write(format_record(record, colour));
}

}  // namespace

LogFileWriter::~LogFileWriter() {
  // Has to come before the close: a pending count of repeats is still written to fd_.
  flush();
  if (fd_ >= 0) ::close(fd_);
}

void LogFileWriter::log(const spdlog::details::log_msg& record) {
  write_unless_repeated(repeats_, record, colour_, [this](const std::string& bytes) { write_log_record(bytes); });
}

void LogFileWriter::flush() {
  if (auto pending = repeats_.pending()) write_log_record(summary_record(*pending, colour_));
}

// The caller holds mutex_.
void LogFileWriter::reopen_locked() {
  rotate_log_file(path_);
  std::error_code error;
  const int fd = open_log_file(path_, error);
  // Keeps the old descriptor, so records still have somewhere to go when the new open fails.
  if (fd < 0) return;
  ::close(fd_);
  fd_ = fd;
  // What the file holds: the file as it was when it could not be rotated.
  struct stat info {};
  bytes_written_ = ::fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  full_ = false;
}

void LogFileWriter::write_log_record(std::string_view bytes) {
  bool ok = false;
  // Done before taking the lock, so a slow reader of the error output does not hold up other
  // threads writing to the file.
  if (echo_fd_ >= 0) ok = write_whole(echo_fd_, bytes);
  std::lock_guard lock(mutex_);
  // Checked before the write, so the record that reaches the limit stays whole in the old file and
  // the next one starts the new file.
  if (bytes_written_ >= kLogRotateBytes) reopen_locked();
  if (bytes_written_ + bytes.size() > kLogCapBytes) {
    // Said once in the file; the records still reach the error output.
    if (!full_) {
      full_ = true;
      constexpr std::string_view kFull =
          "[the log file could not be rotated and is full: later records are left out]\n";
      ok = write_whole(fd_, kFull);
    }
    return;
  }
  ok = write_whole(fd_, bytes);
  if (ok) bytes_written_ += bytes.size();
}

std::uint64_t LogFileWriter::bytes_written() {
  std::lock_guard lock(mutex_);
  return bytes_written_;
}

void StderrWriter::log(const spdlog::details::log_msg& record) {
  write_unless_repeated(repeats_, record, colour_, [this](const std::string& bytes) { (void)write_whole(fd_, bytes); });
}

void StderrWriter::flush() {
  if (auto pending = repeats_.pending()) (void)write_whole(fd_, summary_record(*pending, colour_));
}

}  // namespace ferrowhistle::log
