#pragma once
// Running applications on an EWMH window manager: _NET_ACTIVE_WINDOW, _NET_WM_PID, WM_CLASS. A
// change of the active window is told by the root window's property events, on a connection of its
// own.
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
  bool wait_for_front_change(const std::stop_token& stop) override;

  struct Connection;
  struct ActiveWindowWatch;

 private:
  X11DesktopApps(std::unique_ptr<Connection> connection, std::unique_ptr<ActiveWindowWatch> watch);
  std::mutex mutex_;  // Xlib calls on one connection are serialised
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<ActiveWindowWatch> watch_;
};

}  // namespace ferrowhistle::platform
