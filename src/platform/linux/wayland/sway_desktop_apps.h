#pragma once
// The program in front as sway itself tells it over its IPC socket: the client whose window has
// the keyboard focus (native Wayland and X11 ones alike), named by its application id (the window
// class for X11 ones). Unlike the accessibility bus it answers at once, for every client, also
// while the desktop is busy; and the compositor brings a program's window to the front on request.
#include <filesystem>
#include <memory>

#include "platform/desktop_apps.h"

namespace ferrowhistle::platform {

class SwayDesktopApps final : public DesktopApps {
 public:
  // Nothing when no sway answers on `socket` (else on $SWAYSOCK).
  static std::unique_ptr<SwayDesktopApps> open(const std::filesystem::path& socket = {});

  std::optional<RunningApp> frontmost() override;
  std::optional<std::string> running_app_name(std::int64_t pid) override;
  void activate(std::int64_t pid) override;

 private:
  explicit SwayDesktopApps(std::filesystem::path socket) : socket_(std::move(socket)) {}
  std::filesystem::path socket_;
};

// The program in front on a wlroots desktop: sway's own answer where it runs, else the
// accessibility bus's; nothing when neither is reachable.
std::unique_ptr<DesktopApps> open_compositor_or_bus_apps();

}  // namespace ferrowhistle::platform
