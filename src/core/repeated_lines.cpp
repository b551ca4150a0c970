/*
 * Compares each record with the last one let through and counts the matches, under one mutex. Both
 * next and pending take the count through a helper that zeroes it, so no repeat is reported twice.
 */
#include "core/repeated_lines.h"

#include <fmt/format.h>

namespace ferrowhistle::log {

RepeatedLines::Step RepeatedLines::next(std::string_view target, int level, std::string_view message,
                                        Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (any_ && level == level_ && target == target_ && message == message_) {
    ++repeats_;
    // Said now and then while they go on: a program that ends meanwhile has said most of it.
    if (now - counting_since_ < kRepeatSummaryEvery) return {std::nullopt, false};
    // Repeats 3 s and 11 s after the first record: the second one gives a summary of 2 and starts
    // a new interval.
    counting_since_ = now;
    return {take_summary_locked(), false};
  }
  // Taken before the fields below change, as the summary carries the old record's target and
  // level.
  Step step{take_summary_locked(), true};
  any_ = true;
  target_ = target;
  level_ = level;
  message_ = message;
  counting_since_ = now;
  return step;
}

std::optional<RepeatedLines::Summary> RepeatedLines::pending() {
  const std::lock_guard lock(mutex_);
  return take_summary_locked();
}

// The caller holds mutex_.
std::optional<RepeatedLines::Summary> RepeatedLines::take_summary_locked() {
  if (repeats_ == 0) return std::nullopt;
  Summary summary{target_, level_,
                  fmt::format("The line above was repeated {} more time{}.", repeats_, repeats_ == 1 ? "" : "s")};
  repeats_ = 0;
  return summary;
}

}  // namespace ferrowhistle::log
