/*
 * Shows the Quick Recall palette and decides when it hides by itself. Every showing goes through
 * mark_recall_shown(), which records the time and raises the generation; delayed checks keep the
 * number they started with and give up when it no longer matches. A lost focus hides the palette
 * at once, or after a second look if it was shown only just before. After a failed paste, a
 * separate watch hides a palette that stays visible without getting the focus.
 */
#include "services/ui/quick_recall.h"

#include <memory>

#include "core/clock.h"
#include "core/log.h"
#include "platform/shell.h"
#include "services/paste/paste_targets.h"

namespace ferrowhistle::ui {
namespace {

constexpr log::Logger kLog{"ferrowhistle::ui::quick_recall"};

struct UnfocusedRecallWatch {
  platform::Shell& shell;
  Clock& clock;
  std::uint64_t generation;
  RecallShown& recall;
  int rounds = 0;
};

void unfocused_recall_round(const std::shared_ptr<UnfocusedRecallWatch>& watch) {
  if (watch->recall.generation.load() != watch->generation) return;
  if (!watch->shell.is_window_visible(platform::kRecallWindow)) return;
  if (watch->shell.window_has_focus(platform::kRecallWindow)) return;
  // The first round runs after 250 ms and the 32nd, at about 8 s, is the first not to schedule
  // another, so it goes on to hide the palette.
  if (++watch->rounds < kUnfocusedRecallRounds) {
    watch->clock.run_after(kUnfocusedRecallRound, [watch] { unfocused_recall_round(watch); });
    return;
  }
  // Read again because the palette may have been shown anew while the window was being queried.
  if (watch->recall.generation.load() != watch->generation) return;
  kLog.info("Quick Recall never got focus after a failed paste; hiding it");
  (void)watch->shell.hide_window(platform::kRecallWindow);
}

}  // namespace

std::uint64_t mark_recall_shown(RecallShown& recall) {
  recall.shown_at.set(std::chrono::steady_clock::now());
  return recall.generation.fetch_add(1) + 1;
}

void show_quick_recall(platform::Shell& shell, platform::DesktopApps& apps, paste::PasteTargetState& targets,
                       RecallShown& recall, platform::KeyState key_state) {
  if (key_state != platform::KeyState::Pressed) return;
  if (const auto name = paste::remember_previous_app(apps, targets)) {
    kLog.debug("Quick Recall: stored previous app: {}", *name);
  } else {
    kLog.info("Quick Recall: no app to paste into is known");
  }
  if (!shell.window_exists(platform::kRecallWindow)) return;
  // Marked before the window is touched, so that a focus loss caused by the showing itself falls
  // within the grace period.
  mark_recall_shown(recall);
  shell.center_window(platform::kRecallWindow);
  (void)shell.show_window(platform::kRecallWindow);
  shell.focus_window(platform::kRecallWindow);
  shell.emit_to(platform::kRecallWindow, kRecallShownEvent);
}

// Unlike show_quick_recall(), this neither centres the palette nor sends its page the shown event,
// and it leaves the paste target alone.
std::optional<std::uint64_t> show_recall_again(platform::Shell& shell, RecallShown& recall) {
  if (!shell.window_exists(platform::kRecallWindow)) return std::nullopt;
  const std::uint64_t generation = mark_recall_shown(recall);
  (void)shell.show_window(platform::kRecallWindow);
  shell.focus_window(platform::kRecallWindow);
  return generation;
}

void hide_unfocused_recall(platform::Shell& shell, Clock& clock, std::uint64_t generation, RecallShown& recall) {
  auto watch = std::make_shared<UnfocusedRecallWatch>(UnfocusedRecallWatch{shell, clock, generation, recall});
  clock.run_after(kUnfocusedRecallRound, [watch] { unfocused_recall_round(watch); });
}

void on_recall_focus_lost(platform::Shell& shell, const Delayed& after, RecallShown& recall,
                          std::chrono::steady_clock::time_point now) {
  const auto shown_at = recall.shown_at.get();
  // Focus lost 120 ms after the showing gets a second look 350 ms later; at 300 ms or more, or
  // with no showing recorded, the palette hides at once.
  if (!shown_at || now - *shown_at >= kRecallGrace) {
    (void)shell.hide_window(platform::kRecallWindow);
    return;
  }
  const std::uint64_t generation = recall.generation.load();
  // The check holds references to the shell and the recall state, so both must outlive the delay.
  after(kRecallSecondLook, [&shell, &recall, generation] { recall_focus_check(shell, generation, recall); });
}

void recall_focus_check(platform::Shell& shell, std::uint64_t generation, RecallShown& recall) {
  if (recall.generation.load() != generation) return;
  if (!shell.is_window_visible(platform::kRecallWindow)) return;
  if (shell.window_has_focus(platform::kRecallWindow)) return;
  (void)shell.hide_window(platform::kRecallWindow);
}

}  // namespace ferrowhistle::ui
