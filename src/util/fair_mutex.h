#pragma once
// A mutex that lets its waiters in by the order they came. A holder that takes it again at once
// queues behind whoever waits already: a reader that holds a connection for many short turns never
// keeps another reader out for longer than one of them.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ferrowhistle {

class FairMutex {
 public:
  void lock() {
    std::unique_lock guard(state_);
    const std::uint64_t ticket = next_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }
  // Taken only when nobody holds it or waits for it.
  bool try_lock() {
    std::lock_guard guard(state_);
    if (serving_ != next_) return false;
    ++next_;
    return true;
  }
  // How many wait for it now.
  std::uint64_t waiting() const {
    std::lock_guard guard(state_);
    return next_ - serving_ - (next_ > serving_ ? 1 : 0);
  }
  void unlock() {
    {
      std::lock_guard guard(state_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  mutable std::mutex state_;
  std::condition_variable turn_;
  std::uint64_t next_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace ferrowhistle
