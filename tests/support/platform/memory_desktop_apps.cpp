#include "support/platform/memory_desktop_apps.h"

#include <algorithm>

namespace ferrowhistle::platform {

std::optional<RunningApp> MemoryDesktopApps::frontmost() {
  std::lock_guard lock(mutex_);
  if (!front_) return std::nullopt;
  for (const auto& app : running_) {
    if (app.pid == *front_) return app;
  }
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
  std::lock_guard lock(mutex_);
  ++activation_requests_;
  if (activation_works_) front_ = pid;
}

void MemoryDesktopApps::launch(RunningApp app) {
  std::lock_guard lock(mutex_);
  running_.push_back(std::move(app));
}

void MemoryDesktopApps::quit(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  std::erase_if(running_, [&](const RunningApp& app) { return app.pid == pid; });
  if (front_ == pid) front_.reset();
}

void MemoryDesktopApps::bring_to_front(std::optional<std::int64_t> pid) {
  std::lock_guard lock(mutex_);
  front_ = pid;
}

void MemoryDesktopApps::set_activation_works(bool works) {
  std::lock_guard lock(mutex_);
  activation_works_ = works;
}

int MemoryDesktopApps::activation_requests() const {
  std::lock_guard lock(mutex_);
  return activation_requests_;
}

}  // namespace ferrowhistle::platform
