#pragma once
// Notices through the desktop's notification service: the freedesktop Notifications interface
// on the session bus. Showing one takes no longer than a few seconds, answered or not.
#include <string>

#include "platform/notifications.h"

namespace ferrowhistle::platform {

class DbusNotifications final : public Notifications {
 public:
  // `app_name` is shown as the sender; `desktop_entry` (without ".desktop") lets the desktop
  // find the program's icon and settings.
  DbusNotifications(std::string app_name, std::string desktop_entry);
  std::expected<void, std::string> show(const Notice& notice) override;

 private:
  std::string app_name_;
  std::string desktop_entry_;
};

}  // namespace ferrowhistle::platform
