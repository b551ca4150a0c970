#pragma once
// The keys the program presses in the target application, with their timings. Each key goes down
// and up in one go: a key left down while the program waits for the processor would be repeated.
#include <cstdint>

#include "core/clock.h"
#include "platform/synthetic_keys.h"

namespace ferrowhistle::paste {

struct Keyboard {
  platform::SyntheticKeys& keys;
  Clock& clock;
};

// Command-V, then a 100 ms pause (also when no event could be made). False when the key down could
// not be made.
bool send_paste_keystroke(Keyboard keyboard);
// Backspace `count` times, 1 ms after each; 0 posts nothing and does not wait.
void press_backspace(Keyboard keyboard, std::uint64_t count);
// Left arrow without modifiers `count` times, 1 ms after each.
void press_left_arrow(Keyboard keyboard, std::uint64_t count);
// Shift+Left three times: selects the three characters left of the caret.
void select_left_chars(Keyboard keyboard);
// Command-Z.
void send_undo_keystroke(Keyboard keyboard);
// Shift+Command-Z, the editors' Redo.
void send_redo_keystroke(Keyboard keyboard);

}  // namespace ferrowhistle::paste
