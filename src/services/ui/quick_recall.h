#pragma once
// The Quick Recall palette's native side: when it was last shown, and the focus rule that hides
// it when it loses focus (after a short grace period, so the shortcut's own focus change does not
// close it again at once).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/page_event.h"
#include "platform/global_shortcuts.h"
#include "util/guarded.h"

namespace ferrowhistle {
class TaskRuntime;
class Clock;
namespace platform {
class Shell;
class DesktopApps;
}  // namespace platform
}  // namespace ferrowhistle

namespace ferrowhistle::paste {
struct PasteTargetState;
}

namespace ferrowhistle::ui {

// Tells the palette's page it is on screen again.
inline constexpr pages::Event<void> kRecallShownEvent{"recall-shown"};
inline constexpr std::chrono::milliseconds kRecallGrace{300};
inline constexpr std::chrono::milliseconds kRecallSecondLook{350};

struct RecallShown {
  Guarded<std::optional<std::chrono::steady_clock::time_point>> shown_at;
  std::atomic<std::uint64_t> generation{0};
};

std::uint64_t mark_recall_shown(RecallShown& recall);

// Handler of the Quick Recall shortcut: acts on the key press only. Remembers the paste target,
// centres, shows and focuses the palette and tells its page ("recall-shown").
void show_quick_recall(platform::Shell& shell, platform::DesktopApps& apps, paste::PasteTargetState& targets,
                       RecallShown& recall, platform::KeyState key_state);

// Puts Quick Recall back on screen with the focus after a failed paste; gives the showing's
// generation, nothing when there is no such window.
std::optional<std::uint64_t> show_recall_again(platform::Shell& shell, RecallShown& recall);

inline constexpr std::chrono::milliseconds kUnfocusedRecallRound{250};
inline constexpr int kUnfocusedRecallRounds = 32;
// After a failed paste put the palette back on screen: hides it if it stays visible but never
// focused for 32 rounds of 250 ms; gives up when it is shown again, hidden or focused meanwhile.
void hide_unfocused_recall(platform::Shell& shell, Clock& clock, std::uint64_t generation, RecallShown& recall);

// The recall window lost focus. `after` runs a delayed check (on the task runtime in the program).
using Delayed = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
void on_recall_focus_lost(platform::Shell& shell, const Delayed& after, RecallShown& recall,
                          std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
void recall_focus_check(platform::Shell& shell, std::uint64_t generation, RecallShown& recall);

}  // namespace ferrowhistle::ui
