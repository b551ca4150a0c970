#pragma once
// Bringing the main window up: it remembers the application in front as the paste target, and
// goes back to where a paste hid it.
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/clock.h"

namespace ferrowhistle::platform {
class Shell;
class DesktopApps;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::ui {

void show_main_window(platform::Shell& shell, platform::DesktopApps& apps);

// Puts Quick Recall back on screen with the focus after a failed paste; gives the showing's
// generation, nothing when there is no such window.
std::optional<std::uint64_t> show_recall_again(platform::Shell& shell);
// Hides Quick Recall when it never gets the focus (checked every 250 ms, 32 times) while it is
// still the same showing. Blocks for up to about 8 s.
void hide_unfocused_recall(platform::Shell& shell, Clock& clock, std::uint64_t generation);

}  // namespace ferrowhistle::ui
