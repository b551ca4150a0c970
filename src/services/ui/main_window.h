#pragma once
// The main window's showing and hiding, and the place it goes back to after a paste from it.
#include <expected>
#include <string>

namespace ferrowhistle::platform {
class DesktopApps;
class Shell;
}  // namespace ferrowhistle::platform
namespace ferrowhistle::paste {
struct PasteState;
}  // namespace ferrowhistle::paste

namespace ferrowhistle::ui {

// Remembers the application in front as the paste target, brings the program forward and shows,
// raises and focuses the main window (at the place a paste saved, if one is saved). A missing
// window and the shell's errors are ignored.
void show_main_window(platform::Shell& shell, platform::DesktopApps& apps, paste::PasteState& paste);

// Hides a visible main window, else shows it. Only the hide reports the shell's error.
std::expected<void, std::string> toggle_window(platform::Shell& shell, platform::DesktopApps& apps,
                                               paste::PasteState& paste);
// Hides the main window; the shell's error text on failure.
std::expected<void, std::string> hide_main_window(platform::Shell& shell);

}  // namespace ferrowhistle::ui
