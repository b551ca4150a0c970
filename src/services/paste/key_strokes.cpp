/*
 * Turns paste, undo, redo and caret movement into key presses on the keyboard it is handed.
 * Repeated keys share one loop that pauses after each press, while the paste key also reports
 * whether it was made, and undo and redo add no pause.
 */
#include "services/paste/key_strokes.h"

namespace ferrowhistle::paste {
namespace {

using platform::Key;
using platform::KeyModifiers;
using namespace std::chrono_literals;

constexpr KeyModifiers kCommand{.command = true, .shift = false};
constexpr KeyModifiers kShift{.command = false, .shift = true};
constexpr KeyModifiers kShiftCommand{.command = true, .shift = true};

// Blocks the calling thread for the whole run: 50 presses spend 50 ms in pauses alone.
void tap(Keyboard keyboard, Key key, KeyModifiers modifiers, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    keyboard.keys.press(key, modifiers);
    keyboard.clock.sleep_for(1ms);
  }
}

}  // namespace

bool send_paste_keystroke(Keyboard keyboard) {
  const bool made = keyboard.keys.press(Key::V, kCommand);
  keyboard.clock.sleep_for(100ms);
  return made;
}

void press_backspace(Keyboard keyboard, std::uint64_t count) { tap(keyboard, Key::Backspace, {}, count); }

void press_left_arrow(Keyboard keyboard, std::uint64_t count) { tap(keyboard, Key::LeftArrow, {}, count); }

void select_left_chars(Keyboard keyboard) { tap(keyboard, Key::LeftArrow, kShift, 3); }

void send_undo_keystroke(Keyboard keyboard) { (void)keyboard.keys.press(Key::Z, kCommand); }

void send_redo_keystroke(Keyboard keyboard) { (void)keyboard.keys.press(Key::Z, kShiftCommand); }

}  // namespace ferrowhistle::paste
