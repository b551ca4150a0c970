#pragma once
// A value built on first use by whichever thread asks first; concurrent first callers wait for
// that one build and share it. Read-only afterwards.
#include <atomic>
#include <mutex>
#include <optional>

namespace ferrowhistle::vocabulary {

template <class T>
class LazyValue {
 public:
  template <class Build>
  const T& get(Build&& build) const {
    std::call_once(once_, [&] {
      value_.emplace(build());
      built_.store(true, std::memory_order_release);
    });
    return *value_;
  }
  bool built() const { return built_.load(std::memory_order_acquire); }

 private:
  mutable std::once_flag once_;
  mutable std::optional<T> value_;
  mutable std::atomic<bool> built_{false};
};

}  // namespace ferrowhistle::vocabulary
