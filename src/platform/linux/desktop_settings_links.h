#pragma once
// The desktop's own settings application, where one is known: GNOME's control centre or KDE's
// system settings, at the page closest to what the program needs; for the microphone on other
// desktops, PulseAudio's volume control when it is installed.
#include <string>

#include "platform/settings_links.h"

namespace ferrowhistle::platform {

class DesktopSettingsLinks final : public SettingsLinks {
 public:
  // `desktop` is the value of XDG_CURRENT_DESKTOP (colon-separated names).
  explicit DesktopSettingsLinks(std::string desktop) : desktop_(std::move(desktop)) {}
  std::expected<void, std::string> open(SettingsPane pane) override;

 private:
  std::string desktop_;
};

}  // namespace ferrowhistle::platform
