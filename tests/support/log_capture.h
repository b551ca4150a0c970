/*
 * Swaps spdlog's default logger for one that writes to a sink held in memory, and puts the earlier
 * logger back on destruction. Logging threads append to the sink's list, and the queries work on a
 * copy taken under the same mutex, so a test can read while others still log. Captures that
 * overlap must end in reverse order, or the wrong logger is put back.
 */
#pragma once
// Collects every record of the program's logger while a test runs (from any thread), in place of
// the default logger, so that log lines can be checked.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrowhistle::testing {

struct LogLine {
  spdlog::level::level_enum level;
  // Name of the logger that wrote the record, so "capture" for calls through the default logger.
  std::string target;
  std::string message;
};

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    // spdlog loggers start at info, which would drop debug and trace records before they reach the
    // sink.
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  void clear() {
    std::lock_guard lock(sink_->lines_mutex);
    sink_->lines.clear();
  }
  // All messages joined by line feeds, for compact comparisons.
  std::string text() const {
    std::string out;
    for (const LogLine& line : lines()) {
      if (!out.empty()) out.push_back('\n');
      out += line.message;
    }
    return out;
  }
  int count(spdlog::level::level_enum level, const std::string& message) const {
    const auto all = lines();
    return static_cast<int>(std::count_if(
        all.begin(), all.end(), [&](const LogLine& line) { return line.level == level && line.message == message; }));
  }
  bool contains(spdlog::level::level_enum level, const std::string& message) const { return count(level, message) > 0; }
  std::size_t count_containing(const std::string& fragment) const {
    std::size_t found = 0;
    // Adds 0 or 1 per line, so a fragment found twice in one message counts once.
    for (const auto& line : lines()) found += line.message.find(fragment) != std::string::npos;
    return found;
  }
  // Waits until `message` has been logged at `level` at least `times` times.
  bool wait_for(spdlog::level::level_enum level, const std::string& message, int times = 1,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Counted before the clock is checked, so a message already logged succeeds even with a
    // timeout of zero.
    while (count(level, message) < times) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex lines_mutex;
    std::vector<LogLine> lines;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      // The views in msg last only for this call, hence the copies into strings.
      lines.push_back({msg.level, std::string(msg.logger_name.data(), msg.logger_name.size()),
                       std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
  };

  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace ferrowhistle::testing
