#pragma once
// Pastes started from the program's own windows: the main window's pages paste into the
// remembered previous application (the page saves and restores the clipboard around it), and
// Quick Recall pastes a history entry there (saving and restoring the clipboard itself).
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "services/paste/clipboard_restore.h"
#include "services/paste/hotkey_paste.h"

namespace ferrowhistle {
class TaskRuntime;
}  // namespace ferrowhistle

namespace ferrowhistle::paste {

using PasteDone = std::expected<void, std::string>;

// What the program's window code does for these pastes.
struct AppWindows {
  std::function<void()> show_main_window;
  // Quick Recall back on screen with the focus after a failed paste.
  std::function<void()> show_recall_again;
};

// The main-window paste, waiting for the paste lock on this thread. `system_recording`: the
// current take came from the recording shortcut.
PasteDone paste_to_previous_app(PasteDesk& desk, const std::optional<std::string>& text, bool system_recording,
                                const AppWindows& windows);
// The same for a page: the wait holds no thread, and `done` has the outcome (from the blocking
// pool once the paste lock is let go, or at once when the permission is missing).
void paste_to_previous_app(PasteDesk& desk, TaskRuntime& runtime, std::optional<std::string> text,
                           bool system_recording, AppWindows windows, std::function<void(PasteDone)> done);
// Its parts: the permission check, then the rest while the caller holds the paste lock.
PasteDone check_main_window_paste_permission(PasteDesk& desk);
PasteDone locked_paste_to_previous_app(PasteDesk& desk, const std::optional<std::string>& text, bool system_recording,
                                       const AppWindows& windows);
bool run_in_app_paste(PasteDesk& desk, const TargetApp& target, const std::optional<std::string>& text);

// The Quick Recall paste in its three stretches: before, under and after the paste lock.
struct RecallPastePlan {
  TargetApp target;
  std::string text;
};
std::variant<PasteDone, RecallPastePlan> begin_paste_text_to_app(PasteDesk& desk, std::string_view text);
// Under the lock: true when the target came to the front, or the failure sentence.
std::expected<bool, std::string> locked_paste_text_to_app(PasteDesk& desk, const RecallPastePlan& plan);
PasteDone end_paste_text_to_app(PasteDesk& desk, const RecallPastePlan& plan, bool activated,
                                const AppWindows& windows);
PasteDone paste_text_to_app(PasteDesk& desk, std::string_view text, const AppWindows& windows);
// The same for a page, as paste_to_previous_app above.
void paste_text_to_app(PasteDesk& desk, TaskRuntime& runtime, std::string_view text, AppWindows windows,
                       std::function<void(PasteDone)> done);
bool run_recall_paste(PasteDesk& desk, const TargetApp& target, const PasteTicket& ticket);

}  // namespace ferrowhistle::paste
