#pragma once
// Keys posted as if the user typed them (single keys, or text whatever the keyboard layout), and the counters of the
// user's own input events that tell whether anything happened in a field since a paste.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

enum class Key { V, Z, Backspace, LeftArrow, RightArrow, UpArrow, DownArrow, Return, Tab, Home, End, B, I, U };

// Command is the shortcut modifier of the desktop (Control on Linux).
struct KeyModifiers {
  bool command = false;
  bool shift = false;
  bool operator==(const KeyModifiers&) const = default;
};

// The modifier keys held down on the user's keyboard. Where the desktop adds them to synthetic keys,
// a held Shift turns Ctrl+V into Ctrl+Shift+V, which no text field takes as a paste.
struct HeldModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;
  bool any() const { return shift || control || alt || super; }
  bool operator==(const HeldModifiers&) const = default;
};

struct KeyEvent {
  Key key;
  bool down;
  KeyModifiers modifiers;
  bool operator==(const KeyEvent&) const = default;
};

class SyntheticKeys {
 public:
  virtual ~SyntheticKeys() = default;
  // Posts one key event to whatever has the keyboard focus; false when it could not be made.
  virtual bool post(const KeyEvent& event) = 0;
  // Presses the key with its modifiers and lets it go again, the key up sent with the key down: a
  // key left down while this program waits for the processor is repeated by the desktop, and a
  // second Ctrl+V pastes a second copy. False when the key down could not be made.
  virtual bool press(Key key, KeyModifiers modifiers) {
    if (!post({key, true, modifiers})) return false;
    post({key, false, modifiers});
    return true;
  }
  // Posts `text` (UTF-8, a few characters) to whatever has the keyboard focus, as key presses that
  // carry the characters themselves, and returns once the events are sent. Blocking; the error is
  // the layer's text.
  virtual std::expected<void, std::string> type_unicode(std::string_view text) = 0;
  // The modifier keys held down now that the desktop would add to the next keys sent; none where
  // the keys carry modifiers of their own, nothing where this route cannot tell.
  virtual std::optional<HeldModifiers> held_modifiers() { return std::nullopt; }
  // Whether the keys reach native Wayland programs now (XTEST reaches only X11 windows there).
  virtual bool reaches_wayland_windows() { return false; }
  // Whether every character of `text` arrives as typed. Keys that make only the characters of the
  // desktop's keyboard layout drop the others without a word.
  virtual bool types_all_of(std::string_view text) {
    (void)text;
    return true;
  }
};

// Running totals since some fixed moment; only their differences mean anything.
struct InputEventCounts {
  std::uint32_t key_down = 0;  // modifier keys alone do not count
  std::uint32_t left_mouse_down = 0;
  std::uint32_t right_mouse_down = 0;
  // Every other button: the middle one (which pastes on X11), each wheel step, the side buttons,
  // and a touch of the screen.
  std::uint32_t other_button_down = 0;
  std::uint64_t total() const { return std::uint64_t{key_down} + clicks(); }
  std::uint64_t clicks() const {
    return std::uint64_t{left_mouse_down} + std::uint64_t{right_mouse_down} + std::uint64_t{other_button_down};
  }
};

class InputEventCounters {
 public:
  virtual ~InputEventCounters() = default;
  // Nothing when the desktop does not report input events.
  virtual std::optional<InputEventCounts> read() = 0;
};

}  // namespace ferrowhistle::platform
