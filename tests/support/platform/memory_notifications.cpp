/*
 * Keeps a copy of each notice shown, in order, unless a failure text is set, in which case show()
 * returns that text and records nothing.
 */
#include "support/platform/memory_notifications.h"

namespace ferrowhistle::platform {

std::expected<void, std::string> MemoryNotifications::show(const Notice& notice) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  shown_.push_back(notice);
  return {};
}

std::vector<Notice> MemoryNotifications::shown() {
  std::lock_guard lock(mutex_);
  return shown_;
}

void MemoryNotifications::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

}  // namespace ferrowhistle::platform
