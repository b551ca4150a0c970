#pragma once
// Periodic work on the task runtime: the first tick after `first_delay`, then one tick a period
// after each tick. Ticks missed while the machine slept are not made up.
#include <asio/io_context.hpp>

#include <chrono>
#include <functional>

#include "core/page_event.h"

namespace ferrowhistle {

void run_periodic(asio::io_context& io, std::chrono::steady_clock::duration first_delay,
                  std::chrono::steady_clock::duration period, std::function<void()> tick);

// Runs `work` once on the runtime after `delay`.
void run_after(asio::io_context& io, std::chrono::steady_clock::duration delay, std::function<void()> work);

// Sent to the pages when the wake detector sees the machine wake.
inline constexpr pages::Event<void> kSystemWakeEvent{"system-wake"};

// Tells whether the wall clock jumped forward by more than a minute between two ticks.
class WakeDetector {
 public:
  explicit WakeDetector(std::chrono::system_clock::time_point start) : previous_(start) {}
  bool woke(std::chrono::system_clock::time_point now);

 private:
  std::chrono::system_clock::time_point previous_;
};

}  // namespace ferrowhistle
