#pragma once
// The log file sink: every record goes to standard error first, then is appended to the log
// file under a lock, unbuffered. The file rotates when it has reached 5 MiB, keeping .1 and .2; one
// that cannot be rotated (its folder refuses the renames) takes no more records past kLogCapBytes.
// A record that repeats the one before it is counted rather than written (repeated_lines.h).
#include <spdlog/sinks/sink.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/log_record.h"
#include "core/repeated_lines.h"

namespace ferrowhistle::log {

constexpr std::uint64_t kLogRotateBytes = 5'242'880;
constexpr std::uint64_t kLogCapBytes = 2 * kLogRotateBytes;

std::filesystem::path rotated_log_path(const std::filesystem::path& path, int n);
void rotate_log_file(const std::filesystem::path& path);
// Gives an open descriptor (append, mode 0600) or the system error.
int open_log_file(const std::filesystem::path& path, std::error_code& error);

class LogFileWriter final : public spdlog::sinks::sink {
 public:
  // echo_fd: where each record goes first (standard error; -1 for nowhere).
  LogFileWriter(std::filesystem::path path, std::uint64_t bytes_written, int fd, Colour colour, int echo_fd = 2);
  ~LogFileWriter() override;

  void log(const spdlog::details::log_msg& record) override;
  // Writes the count of repeats not written yet.
  void flush() override;
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

  void write_log_record(std::string_view bytes);
  std::uint64_t bytes_written();

 private:
  void reopen_locked();

  std::mutex mutex_;
  std::filesystem::path path_;
  std::uint64_t bytes_written_;
  int fd_;
  Colour colour_;
  int echo_fd_;
  bool full_ = false;
  RepeatedLines repeats_;
};

// Standard error only (`fd`), used when there is no log file; repeats are counted as above.
class StderrWriter final : public spdlog::sinks::sink {
 public:
  explicit StderrWriter(Colour colour, int fd = 2) : colour_(colour), fd_(fd) {}
  void log(const spdlog::details::log_msg& record) override;
  void flush() override;
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  Colour colour_;
  int fd_;
  RepeatedLines repeats_;
};

}  // namespace ferrowhistle::log
