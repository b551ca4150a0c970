#pragma once
// A modifier key the user still holds when the program's keys go out joins them where the desktop
// adds it (X11): Ctrl+V becomes Ctrl+Shift+V, which no text field takes as a paste, and typed
// letters become shortcuts. Keys wait for the user to let go, for a while.
#include <chrono>
#include <optional>
#include <string>

#include "platform/synthetic_keys.h"
#include "services/paste/key_strokes.h"

namespace ferrowhistle::paste {

// How long keys wait for the user's hand to come off a modifier key.
inline constexpr std::chrono::milliseconds kModifierLetGo{2000};

// Waits until no modifier key is held, at most `bound`: the ones still held then; nothing once
// none is, and at once where the keys cannot tell.
std::optional<platform::HeldModifiers> modifiers_held_past(Keyboard keyboard, std::chrono::milliseconds bound);

// The held keys as a sentence names them: "Shift", "Ctrl and Shift", "Ctrl, Alt and Shift".
std::string held_keys_named(const platform::HeldModifiers& held);
// The same with its verb: "Shift was", "Ctrl and Shift were".
std::string held_keys_were(const platform::HeldModifiers& held);

}  // namespace ferrowhistle::paste
