/*
 * Keeps the running applications, the front one's pid and a counter of front changes under one
 * mutex. Moving the front raises the counter and wakes waiters, who compare it with the last value
 * seen, so a change made before the wait begins is not lost.
 */
#include "support/platform/memory_desktop_apps.h"

#include <algorithm>

namespace ferrowhistle::platform {

std::optional<RunningApp> MemoryDesktopApps::frontmost() {
  std::lock_guard lock(mutex_);
  if (!front_) return std::nullopt;
  for (const auto& app : running_) {
    if (app.pid == *front_) return app;
  }
  // The front pid may name no listed application, as nothing checks it when it is set.
  return std::nullopt;
}

std::optional<std::string> MemoryDesktopApps::running_app_name(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  for (const auto& app : running_) {
    if (app.pid == pid) return app.name;
  }
  return std::nullopt;
}

void MemoryDesktopApps::activate(std::int64_t pid) {
  {
    std::lock_guard lock(mutex_);
    // Counted before the refusal, so a test sees requests that had no effect.
    ++activation_requests_;
    if (!activation_works_) return;
    front_ = pid;
    ++changes_;
  }
  changed_.notify_all();
}

bool MemoryDesktopApps::wait_for_front_change(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  if (!tells_changes_) return false;
  // Changes are merged: with 3 made and 1 seen, the wait ends at once and marks all 3 as seen. A
  // stop request also ends it.
  changed_.wait(lock, stop, [this] { return changes_ != changes_seen_; });
  changes_seen_ = changes_;
  return true;
}

void MemoryDesktopApps::launch(RunningApp app) {
  std::lock_guard lock(mutex_);
  running_.push_back(std::move(app));
}

void MemoryDesktopApps::quit(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  std::erase_if(running_, [&](const RunningApp& app) { return app.pid == pid; });
  // Otherwise a later launch with the same pid would at once be the front application.
  if (front_ == pid) front_.reset();
}

void MemoryDesktopApps::bring_to_front(std::optional<std::int64_t> pid) {
  {
    std::lock_guard lock(mutex_);
    front_ = pid;
    ++changes_;
  }
  changed_.notify_all();
}

void MemoryDesktopApps::set_activation_works(bool works) {
  std::lock_guard lock(mutex_);
  activation_works_ = works;
}

int MemoryDesktopApps::activation_requests() const {
  std::lock_guard lock(mutex_);
  return activation_requests_;
}

void MemoryDesktopApps::tell_front_changes() {
  std::lock_guard lock(mutex_);
  tells_changes_ = true;
}

}  // namespace ferrowhistle::platform
