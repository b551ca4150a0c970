#pragma once
// A value that can only be reached while its own mutex is held (std::mutex, or another with the same
// calls, such as FairMutex).
#include <mutex>
#include <optional>
#include <utility>

namespace ferrowhistle {

template <class T, class Mutex = std::mutex>
class Guarded {
 public:
  class Handle {
   public:
    Handle(Mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    Handle(std::unique_lock<Mutex> lock, T& value) : lock_(std::move(lock)), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    std::unique_lock<Mutex> lock_;
    T* value_;
  };

  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Handle lock() { return Handle(mutex_, value_); }
  // The value when its lock is free now; nothing when another holder has it.
  std::optional<Handle> try_lock() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Handle(std::move(lock), value_);
  }

  // How many wait for the value now, where the mutex can tell (FairMutex).
  auto waiting() const requires requires(const Mutex& mutex) { mutex.waiting(); }
  { return mutex_.waiting(); }

  // Copies the value out under the lock.
  T get() {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  Mutex mutex_;
  T value_;
};

}  // namespace ferrowhistle
