#pragma once
// Something that happens once in the program's life (the first engine being ready, say). What
// waits for it runs once, on the thread that makes it happen; what comes to wait afterwards runs
// at once, on its own thread.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ferrowhistle {

class OnceEvent {
 public:
  void then(std::function<void()> action) {
    {
      std::lock_guard lock(mutex_);
      if (!happened_) {
        waiting_.push_back(std::move(action));
        return;
      }
    }
    action();
  }

  // Runs what waits, outside the lock so that it may itself wait for this event; later calls do
  // nothing.
  void happen() {
    std::vector<std::function<void()>> waiting;
    {
      std::lock_guard lock(mutex_);
      if (happened_) return;
      happened_ = true;
      waiting.swap(waiting_);
    }
    for (auto& action : waiting) action();
  }

  bool happened() const {
    std::lock_guard lock(mutex_);
    return happened_;
  }

 private:
  mutable std::mutex mutex_;
  bool happened_ = false;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace ferrowhistle
