/*
 * Turns bytes that arrive in arbitrary pieces into records of one line each, limited in length and
 * rate. take() keeps an unfinished line in partial_ for the next call and hands finished ones to
 * line(), which spends an allowance that refill() tops up with time. Lines that find none are
 * counted, and the count goes out before the next line let through, or from rest().
 */
#include "core/error_output_lines.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace ferrowhistle::log {

std::vector<std::string> ErrorOutputLines::take(std::string_view bytes, Clock::time_point now) {
  std::vector<std::string> records;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!cut_) {
      // Cannot wrap: partial_ passes the limit only by the cut mark, and cut_ then keeps this
      // branch closed until the line ends.
      const std::size_t room = kMostLineBytes - partial_.size();
      partial_.append(piece.substr(0, room));
      if (piece.size() > room) {
        partial_ += " [cut]";
        cut_ = true;
      }
    }
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
    line(std::exchange(partial_, {}), now, records);
    cut_ = false;
  }
  return records;
}

std::vector<std::string> ErrorOutputLines::rest(Clock::time_point now) {
  std::vector<std::string> records;
  if (!partial_.empty()) line(std::exchange(partial_, {}), now, records);
  cut_ = false;
  if (left_out_ > 0) {
    records.push_back(fmt::format("{} more line{} of the error output left out", left_out_, left_out_ == 1 ? "" : "s"));
    left_out_ = 0;
  }
  return records;
}

void ErrorOutputLines::refill(Clock::time_point now) {
  if (!started_) {
    started_ = true;
    refilled_ = now;
    return;
  }
  const double seconds = std::chrono::duration<double>(now - refilled_).count();
  if (seconds <= 0) return;
  // Ten quiet seconds give back 20 lines, and no pause saves up more than the burst of 50.
  allowance_ = std::min(kLineBurst, allowance_ + seconds * kLinesPerSecond);
  refilled_ = now;
}

void ErrorOutputLines::line(std::string text, Clock::time_point now, std::vector<std::string>& records) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty()) return;
  refill(now);
  if (allowance_ < 1) {
    ++left_out_;
    return;
  }
  allowance_ -= 1;
  if (left_out_ > 0) {
    records.push_back(fmt::format("{} line{} of the error output left out", left_out_, left_out_ == 1 ? "" : "s"));
    left_out_ = 0;
  }
  records.push_back(std::move(text));
}

}  // namespace ferrowhistle::log
