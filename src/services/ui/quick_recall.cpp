#include "services/ui/quick_recall.h"

#include "platform/shell.h"
#include "services/paste/paste_targets.h"

namespace ferrowhistle::ui {

RecallShown& recall_shown() {
  static RecallShown recall;
  return recall;
}

std::uint64_t mark_recall_shown(RecallShown& recall) {
  recall.shown_at.set(std::chrono::steady_clock::now());
  return recall.generation.fetch_add(1) + 1;
}

void show_quick_recall(platform::Shell& shell, platform::DesktopApps& apps, platform::KeyState key_state) {
  if (key_state != platform::KeyState::Pressed) return;
  paste::remember_previous_app(apps);
  mark_recall_shown();
  shell.show_window(platform::kRecallWindow);
  shell.focus_window(platform::kRecallWindow);
  shell.emit_all("recall-shown", nullptr);
}

void on_recall_focus_lost(platform::Shell& shell, const Delayed& after, RecallShown& recall,
                          std::chrono::steady_clock::time_point now) {
  const auto shown_at = recall.shown_at.get();
  if (!shown_at || now - *shown_at >= kRecallGrace) {
    shell.hide_window(platform::kRecallWindow);
    return;
  }
  const std::uint64_t generation = recall.generation.load();
  after(kRecallSecondLook, [&shell, &recall, generation] { recall_focus_check(shell, generation, recall); });
}

void recall_focus_check(platform::Shell& shell, std::uint64_t generation, RecallShown& recall) {
  if (recall.generation.load() != generation) return;
  if (!shell.is_window_visible(platform::kRecallWindow)) return;
  if (shell.window_has_focus(platform::kRecallWindow)) return;
  shell.hide_window(platform::kRecallWindow);
}

}  // namespace ferrowhistle::ui
