#pragma once
// Pastes started from the program's own windows: the main window's pages paste into the
// remembered previous application (the page saves and restores the clipboard around it), and
// Quick Recall pastes a history entry there (saving and restoring the clipboard itself).
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle {
class TaskRuntime;
}  // namespace ferrowhistle

namespace ferrowhistle::paste {

struct PasteDesk;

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

// The Quick Recall paste, waiting for the paste lock on this thread.
PasteDone paste_text_to_app(PasteDesk& desk, std::string_view text, const AppWindows& windows);
// The same for a page, as paste_to_previous_app above.
void paste_text_to_app(PasteDesk& desk, TaskRuntime& runtime, std::string_view text, AppWindows windows,
                       std::function<void(PasteDone)> done);

}  // namespace ferrowhistle::paste
