#pragma once
// Synthetic keys through the XTEST extension. Command maps to Control (Command-V is Ctrl+V); the
// modifiers of an event are pressed before its key goes down and released after it comes up.
// Typed text: a character on the current keyboard map is typed with its key (and Shift where it
// sits on the shifted level); any other character is put on a free key code for the call and the
// key code is cleared again afterwards. The server adds whatever modifier the user holds to these
// keys; its keyboard state tells which are held.
#include <memory>
#include <mutex>

#include "platform/synthetic_keys.h"

namespace ferrowhistle::platform {

class X11SyntheticKeys final : public SyntheticKeys {
 public:
  // Nothing when no X display can be opened or it lacks XTEST.
  static std::unique_ptr<X11SyntheticKeys> open(const char* display_name = nullptr);
  ~X11SyntheticKeys() override;
  bool post(const KeyEvent& event) override;
  bool press(Key key, KeyModifiers modifiers) override;
  std::expected<void, std::string> type_unicode(std::string_view text) override;
  std::optional<HeldModifiers> held_modifiers() override;

  struct Connection;

 private:
  explicit X11SyntheticKeys(std::unique_ptr<Connection> connection);
  std::mutex mutex_;  // Xlib calls on one connection are serialised
  std::unique_ptr<Connection> connection_;
};

}  // namespace ferrowhistle::platform
