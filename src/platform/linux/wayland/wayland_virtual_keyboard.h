#pragma once
// Synthetic keys through the compositor's virtual keyboard (zwp_virtual_keyboard_manager_v1, which
// wlroots desktops such as sway offer): they reach whatever Wayland or X11 window has the focus.
// The keyboard's keymap is made here: the fixed keys, plus one key code for each character of a
// text being typed, so any character types whatever layout the user has. Command maps to Control.
// Every exchange with the compositor has a deadline; a compositor that went away fails the call.
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/desktop_services.h"
#include "platform/display_session.h"
#include "platform/synthetic_keys.h"

namespace ferrowhistle::platform {

class WaylandVirtualKeyboard final : public SyntheticKeys {
 public:
  // Nothing when no Wayland display can be reached (the named one, else $WAYLAND_DISPLAY), it has
  // no seat, or it offers no virtual keyboard.
  static std::unique_ptr<WaylandVirtualKeyboard> open(const char* display_name = nullptr);
  ~WaylandVirtualKeyboard() override;
  WaylandVirtualKeyboard(const WaylandVirtualKeyboard&) = delete;
  WaylandVirtualKeyboard& operator=(const WaylandVirtualKeyboard&) = delete;

  bool post(const KeyEvent& event) override;
  bool press(Key key, KeyModifiers modifiers) override;
  std::expected<void, std::string> type_unicode(std::string_view text) override;
  // The keys carry this keyboard's own modifiers, which the compositor sends with them: a key the
  // user holds on another keyboard does not join them.
  std::optional<HeldModifiers> held_modifiers() override { return HeldModifiers{}; }

  struct Connection;

 private:
  explicit WaylandVirtualKeyboard(std::unique_ptr<Connection> connection);
  std::mutex mutex_;  // one request sequence at a time on the connection
  std::unique_ptr<Connection> connection_;
};

// On a Wayland `session`, the compositor's virtual keyboard; nothing elsewhere or where it offers none
// (the reason is logged).
std::unique_ptr<WaylandVirtualKeyboard> open_wayland_virtual_keyboard(DisplaySession session);

// Where the compositor gave the program a virtual keyboard, it may type into other programs; there
// is nothing more to ask for.
class VirtualKeyboardAccess final : public Accessibility {
 public:
  bool can_reach_other_programs() override { return true; }
  bool ask_for_access() override { return true; }
};

}  // namespace ferrowhistle::platform
