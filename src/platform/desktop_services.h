#pragma once
// Small desktop services the core asks for: message dialogs, the launch-at-login item and the
// permission to insert text into other programs.
#include <expected>
#include <string>

namespace ferrowhistle::platform {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows an error message with one OK button; returns without waiting for the user.
  virtual void show_error(const std::string& title, const std::string& message) = 0;
};

class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  virtual std::expected<bool, std::string> is_enabled() = 0;
  // (Re-)registers the item that starts the program with "--autostart" at login.
  virtual std::expected<void, std::string> enable() = 0;
  virtual std::expected<void, std::string> disable() = 0;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // Whether this process can read other programs' fields and send them keys.
  virtual bool can_reach_other_programs() = 0;
  // Asks the user to give that access where the desktop has such a step (no Linux desktop has:
  // there it only asks again); gives the answer.
  virtual bool ask_for_access() = 0;
};

}  // namespace ferrowhistle::platform
