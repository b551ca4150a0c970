#pragma once
// What outside libraries print on the program's error output, as log records: cut into lines of at
// most kMostLineBytes, a burst of kLineBurst lines at once and kLinesPerSecond after it. The lines
// over that rate are counted and said in one record once the rate lets a line through again: a
// library that prints in a loop costs a line or two a second.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::log {

inline constexpr std::size_t kMostLineBytes = 1024;
inline constexpr double kLineBurst = 50;
inline constexpr double kLinesPerSecond = 2;

class ErrorOutputLines {
 public:
  using Clock = std::chrono::steady_clock;

  // The records for `bytes`, read at `now`, in order.
  std::vector<std::string> take(std::string_view bytes, Clock::time_point now);
  // What is left at the end: a last line without its line feed, the lines left out.
  std::vector<std::string> rest(Clock::time_point now);

 private:
  void line(std::string text, Clock::time_point now, std::vector<std::string>& records);
  void refill(Clock::time_point now);

  std::string partial_;
  bool cut_ = false;  // the line under way was cut: its rest is dropped
  double allowance_ = kLineBurst;
  Clock::time_point refilled_{};
  bool started_ = false;
  std::uint64_t left_out_ = 0;
};

}  // namespace ferrowhistle::log
