#include "services/ui/main_window.h"

#include "core/log.h"
#include "platform/shell.h"
#include "services/paste/app_pastes.h"
#include "services/paste/paste_targets.h"
#include "services/ui/quick_recall.h"

namespace ferrowhistle::ui {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::ui"};
constexpr int kRecallFocusRounds = 32;
constexpr std::chrono::milliseconds kRecallFocusRound{250};

}  // namespace

void show_main_window(platform::Shell& shell, platform::DesktopApps& apps) {
  if (const auto front = paste::frontmost_app(apps)) {
    kLog.debug("Stored previous app on window show: {}", front->name);
    paste::set_previous_app(front);
  }
  if (!shell.window_exists(platform::kMainWindow)) return;
  std::optional<platform::WindowPosition> position;
  std::swap(position, *paste::main_window_position().lock());
  if (position) shell.move_window(platform::kMainWindow, *position);
  shell.show_window(platform::kMainWindow);
  shell.focus_window(platform::kMainWindow);
}

std::optional<std::uint64_t> show_recall_again(platform::Shell& shell) {
  if (!shell.window_exists(platform::kRecallWindow)) return std::nullopt;
  const std::uint64_t generation = mark_recall_shown();
  shell.show_window(platform::kRecallWindow);
  shell.focus_window(platform::kRecallWindow);
  return generation;
}

void hide_unfocused_recall(platform::Shell& shell, Clock& clock, std::uint64_t generation) {
  for (int round = 0; round < kRecallFocusRounds; ++round) {
    clock.sleep_for(kRecallFocusRound);
    if (recall_shown().generation.load() != generation) return;
    if (!shell.is_window_visible(platform::kRecallWindow)) return;
    if (shell.window_has_focus(platform::kRecallWindow)) return;
  }
  if (recall_shown().generation.load() != generation) return;
  kLog.info("Quick Recall never got focus after a failed paste; hiding it");
  shell.hide_window(platform::kRecallWindow);
}

}  // namespace ferrowhistle::ui
