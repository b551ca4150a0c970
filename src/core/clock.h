#pragma once
// The one clock of the paste and desktop timelines: reading the time, sleeping and running work a
// while later all go through it, so that tests can drive the timelines without waiting.
#include <chrono>
#include <functional>

namespace ferrowhistle {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  // Monotonic time.
  virtual TimePoint now() = 0;
  // Blocks the calling thread.
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
  // Runs work once, `delay` from now, on a detached one-shot thread of its own.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// The steady clock, real sleeps and real threads.
Clock& real_clock();

}  // namespace ferrowhistle
