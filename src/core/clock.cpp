/*
 * Provides one process-wide clock, created on first use.
 */
#include "core/clock.h"

#include <thread>

namespace ferrowhistle {
namespace {

class RealClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
  void run_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    // Each call gets its own detached thread, so nothing can cancel or join the work, and whatever
    // it refers to must outlive the delay.
    std::thread([delay, work = std::move(work)] {
      std::this_thread::sleep_for(delay);
      work();
    }).detach();
  }
};

}  // namespace

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

}  // namespace ferrowhistle
