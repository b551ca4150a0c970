#pragma once
// Running applications on an EWMH window manager: _NET_ACTIVE_WINDOW, _NET_WM_PID, WM_CLASS.
#include <memory>
#include <mutex>

#include "platform/desktop_apps.h"

namespace ferrowhistle::platform {

class X11DesktopApps final : public DesktopApps {
 public:
  // Nothing when no X display can be opened.
  static std::unique_ptr<X11DesktopApps> open(const char* display_name = nullptr);
  ~X11DesktopApps() override;

  std::optional<RunningApp> frontmost() override;
  // The class name of a window of the process.
  std::optional<std::string> running_app_name(std::int64_t pid) override;
  void activate(std::int64_t pid) override;

  struct Connection;

 private:
  explicit X11DesktopApps(std::unique_ptr<Connection> connection);
  std::mutex mutex_;  // Xlib calls on one connection are serialised
  std::unique_ptr<Connection> connection_;
};

}  // namespace ferrowhistle::platform
