#pragma once
// A clock for timeline tests: time moves only when someone sleeps or the test advances it, and
// work scheduled with run_after runs (on the thread that moves time past its due moment) in the
// order it falls due. A timeline of seconds runs in microseconds and always the same way.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "core/clock.h"

namespace ferrowhistle::testing {

class SimulatedClock final : public Clock {
 public:
  TimePoint now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void sleep_for(std::chrono::milliseconds duration) override { advance(duration); }
  void run_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    due_.emplace(std::make_pair(now_ + delay, next_++), std::move(work));
  }

  // Moves time forward, running every piece of work that falls due on the way.
  void advance(std::chrono::milliseconds duration) {
    TimePoint target;
    {
      std::lock_guard lock(mutex_);
      target = now_ + duration;
    }
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        auto first = due_.begin();
        if (first == due_.end() || first->first.first > target) {
          if (now_ < target) now_ = target;
          return;
        }
        if (now_ < first->first.first) now_ = first->first.first;
        work = std::move(first->second);
        due_.erase(first);
      }
      work();
    }
  }
  // Time since the clock was made.
  std::chrono::milliseconds elapsed() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - TimePoint{});
  }
  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return due_.size();
  }

 private:
  std::mutex mutex_;
  TimePoint now_{};
  std::uint64_t next_ = 0;
  std::map<std::pair<TimePoint, std::uint64_t>, std::function<void()>> due_;
};

}  // namespace ferrowhistle::testing
