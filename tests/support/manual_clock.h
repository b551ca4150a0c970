#pragma once
// A clock that moves only when the test says so or when someone sleeps on it. Work scheduled on it
// runs inside advance() (on the thread that moves time past its due moment), in the order it falls
// due; a wait of five minutes costs nothing and a timeline of seconds always runs the same way.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "core/clock.h"

namespace ferrowhistle::testing {

class ManualClock final : public Clock {
 public:
  // Starts at `unix_seconds` on the wall clock.
  explicit ManualClock(std::int64_t unix_seconds = 1'700'000'000)
      : wall_(std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds))) {}

  std::chrono::system_clock::time_point wall_now() const override {
    std::lock_guard lock(mutex_);
    return wall_;
  }
  std::chrono::steady_clock::time_point steady_now() const override {
    std::lock_guard lock(mutex_);
    return steady_;
  }
  // Sleeping moves the clock on, running what falls due meanwhile.
  void sleep_for(Duration duration) override { advance(duration); }
  void run_after(Duration delay, std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    due_.emplace(std::make_pair(steady_ + delay, next_++), std::move(work));
  }

  // Moves both clocks forward by `step`, running every piece of work that falls due on the way
  // (also work scheduled meanwhile), each at its own time.
  void advance(Duration step) {
    std::unique_lock lock(mutex_);
    const auto target = steady_ + step;
    while (!due_.empty() && due_.begin()->first.first <= target) {
      auto next = due_.extract(due_.begin());
      move_to(next.key().first);
      lock.unlock();
      next.mapped()();
      lock.lock();
    }
    move_to(target);
  }

  // Sets the wall clock alone (as when the user changes the system time).
  void set_wall(std::chrono::system_clock::time_point time) {
    std::lock_guard lock(mutex_);
    wall_ = time;
  }

  // Time since the clock was made.
  std::chrono::milliseconds elapsed() const {
    std::lock_guard lock(mutex_);
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady_ - std::chrono::steady_clock::time_point{});
  }

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return due_.size();
  }

 private:
  // Never backwards: work run inside advance() may have slept past the outer advance's target.
  void move_to(std::chrono::steady_clock::time_point time) {
    if (time <= steady_) return;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(time - steady_);
    steady_ = time;
  }

  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point wall_;
  std::chrono::steady_clock::time_point steady_{};
  std::uint64_t next_ = 0;
  std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, std::function<void()>> due_;
};

}  // namespace ferrowhistle::testing
