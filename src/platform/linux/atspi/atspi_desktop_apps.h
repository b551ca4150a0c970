#pragma once
// The program in front as the desktop's accessibility bus tells it, for Wayland sessions, where no
// compositor interface names the focused window to other programs: the program whose window is
// active. A program cannot bring another to the front there, so activating one does nothing and
// a paste goes to whatever has the focus. Programs that are not on the bus are not seen.
#include <memory>
#include <mutex>

#include "platform/desktop_apps.h"

typedef struct _GDBusConnection GDBusConnection;

namespace ferrowhistle::platform {

class AtspiDesktopApps final : public DesktopApps {
 public:
  // Nothing when no accessibility bus can be reached.
  static std::unique_ptr<AtspiDesktopApps> open();
  ~AtspiDesktopApps() override;
  AtspiDesktopApps(const AtspiDesktopApps&) = delete;
  AtspiDesktopApps& operator=(const AtspiDesktopApps&) = delete;

  std::optional<RunningApp> frontmost() override;
  std::optional<std::string> running_app_name(std::int64_t pid) override;
  void activate(std::int64_t) override {}

 private:
  explicit AtspiDesktopApps(GDBusConnection* bus) : bus_(bus) {}
  GDBusConnection* connection();
  std::mutex mutex_;
  GDBusConnection* bus_;  // owned
};

}  // namespace ferrowhistle::platform
