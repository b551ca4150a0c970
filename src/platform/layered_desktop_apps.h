#pragma once
// The program in front from the first of two sources that knows it: on a Wayland session the X11
// windows' own tracking, then the accessibility bus for native Wayland programs.
#include <memory>

#include "platform/desktop_apps.h"

namespace ferrowhistle::platform {

class LayeredDesktopApps final : public DesktopApps {
 public:
  LayeredDesktopApps(std::unique_ptr<DesktopApps> first, std::unique_ptr<DesktopApps> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  std::optional<RunningApp> frontmost() override {
    if (auto front = first_->frontmost()) return front;
    return second_->frontmost();
  }
  std::optional<std::string> running_app_name(std::int64_t pid) override {
    if (auto name = first_->running_app_name(pid)) return name;
    return second_->running_app_name(pid);
  }
  void activate(std::int64_t pid) override {
    if (first_->running_app_name(pid)) {
      first_->activate(pid);
    } else {
      second_->activate(pid);
    }
  }

 private:
  std::unique_ptr<DesktopApps> first_;
  std::unique_ptr<DesktopApps> second_;
};

}  // namespace ferrowhistle::platform
