#pragma once
// Keeps a record that repeats the one just before it (the same logger, level and message) out of
// the log file and the error output: it is counted, and the count is written as a record of its
// own once another record comes, or every kRepeatSummaryEvery while the repeats go on ("The line
// above was repeated 2839259 more times."), and at a flush. A fault that logs one line in a loop
// costs a line now and then, not the disk.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::log {

inline constexpr std::chrono::seconds kRepeatSummaryEvery{10};

class RepeatedLines {
 public:
  using Clock = std::chrono::steady_clock;

  // The count of repeats to write, as a record of the repeated line's logger and level.
  struct Summary {
    std::string target;
    int level = 0;
    std::string message;
  };
  struct Step {
    std::optional<Summary> summary;  // written before the record
    bool write = true;               // false: the record repeats the one before and is counted
  };

  // One record, at `now`.
  Step next(std::string_view target, int level, std::string_view message, Clock::time_point now);
  // The repeats not written yet, when there are any.
  std::optional<Summary> pending();

 private:
  std::optional<Summary> take_summary_locked();

  std::mutex mutex_;
  std::string target_;
  int level_ = 0;
  std::string message_;
  bool any_ = false;
  std::uint64_t repeats_ = 0;
  Clock::time_point counting_since_{};
};

}  // namespace ferrowhistle::log
