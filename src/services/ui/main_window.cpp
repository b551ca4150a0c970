/*
 * Shows, hides and toggles the main window. Showing it first stores the frontmost application as
 * the paste target and only then brings the program forward, since afterwards the program itself
 * could be the one in front. A position left in the paste state serves a single showing.
 */
#include "services/ui/main_window.h"

#include "core/log.h"
#include "platform/shell.h"
#include "services/paste/paste_state.h"
#include "services/paste/paste_targets.h"

namespace ferrowhistle::ui {
namespace {
constexpr log::Logger kLog{"ferrowhistle::ui::main_window"};
}

void show_main_window(platform::Shell& shell, platform::DesktopApps& apps, paste::PasteState& paste) {
  if (const auto front = paste::frontmost_app(apps)) {
    kLog.debug("Stored previous app on window show: {}", front->name);
    paste::set_previous_app(front, paste.targets);
  }
  shell.activate_program();
  // Without a window the paste target is still stored and the program still activated.
  if (!shell.window_exists(platform::kMainWindow)) return;
  std::optional<platform::PhysicalPosition> saved;
  {
    auto slot = paste.main_window_position.lock();
    // Reading and clearing under one lock gives the position to one caller only; the lock is
    // released before the shell is called.
    saved = std::exchange(*slot, std::nullopt);
  }
  if (saved) (void)shell.set_window_position(platform::kMainWindow, *saved);
  (void)shell.show_window(platform::kMainWindow);
  shell.focus_window(platform::kMainWindow);
}

std::expected<void, std::string> toggle_window(platform::Shell& shell, platform::DesktopApps& apps,
                                               paste::PasteState& paste) {
  if (!shell.window_exists(platform::kMainWindow)) return {};
  if (shell.is_window_visible(platform::kMainWindow)) return shell.hide_window(platform::kMainWindow);
  show_main_window(shell, apps, paste);
  return {};
}

std::expected<void, std::string> hide_main_window(platform::Shell& shell) {
  if (!shell.window_exists(platform::kMainWindow)) return {};
  return shell.hide_window(platform::kMainWindow);
}

}  // namespace ferrowhistle::ui
