#pragma once
// The main window's showing and hiding, and the place it goes back to after a paste from it.
#include <expected>
#include <optional>
#include <string>

#include "platform/shell.h"
#include "services/paste/app_pastes.h"
#include "util/guarded.h"

namespace ferrowhistle::platform {
class DesktopApps;
}

namespace ferrowhistle::ui {

// Remembers the application in front as the paste target, brings the program forward and shows,
// raises and focuses the main window (at the saved place, if one is saved). A missing window and
// the shell's errors are ignored.
void show_main_window(platform::Shell& shell, platform::DesktopApps& apps,
                      Guarded<std::optional<platform::PhysicalPosition>>& position = paste::main_window_position());

// Hides a visible main window, else shows it. Only the hide reports the shell's error.
std::expected<void, std::string> toggle_window(platform::Shell& shell, platform::DesktopApps& apps);
// Hides the main window; the shell's error text on failure.
std::expected<void, std::string> hide_main_window(platform::Shell& shell);

}  // namespace ferrowhistle::ui
