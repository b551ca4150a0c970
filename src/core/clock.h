#pragma once
// Time as the tasks see it: the wall clock, the monotonic clock, sleeping, and running work later.
// The task runtime owns the program's clock; tests put a hand-driven one in its place, so that
// waits of milliseconds or minutes (a paste's timeline, a periodic task) are checked without
// waiting.
#include <chrono>
#include <cstdint>
#include <functional>

namespace ferrowhistle {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point wall_now() const = 0;
  virtual std::chrono::steady_clock::time_point steady_now() const = 0;
  // Blocks the calling thread for `duration` (a hand-driven clock moves on instead).
  virtual void sleep_for(Duration duration) = 0;
  // Runs `work` once, `delay` from now, on the task runtime's workers.
  virtual void run_after(Duration delay, std::function<void()> work) = 0;
};

// Whole seconds since 1970; 0 for a time before it.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);

// Runs `tick` after `first_delay`, then one period after the end of each tick, for as long as the
// clock lives. Ticks missed while the machine slept are not made up.
void run_every(Clock& clock, Clock::Duration first_delay, Clock::Duration period, std::function<void()> tick);

}  // namespace ferrowhistle
