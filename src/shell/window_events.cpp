/*
 * Maps a window event to an action on the shell, and tells the caller by its result whether the
 * event stops here. Only a close of a window that `is_program_window` accepts gives true.
 */
#include "shell/window_events.h"

#include "core/log.h"
#include "platform/shell.h"

namespace ferrowhistle::shell {
namespace {
constexpr log::Logger kLog{"ferrowhistle::shell::window_events"};

bool is_program_window(std::string_view label) {
  return label == platform::kMainWindow || label == platform::kOverlayWindow || label == platform::kRecallWindow;
}
}  // namespace

bool handle_window_event(platform::Shell& shell, ui::RecallShown& recall, const ui::Delayed& after,
                         std::string_view label, WindowEvent event) {
  switch (event) {
    case WindowEvent::CloseRequested:
      if (!is_program_window(label)) return false;
      shell.hide_window(label);
      kLog.info("Close requested for '{}': hidden instead", label);
      return true;
    case WindowEvent::FocusLost:
      // Losing focus is only observed: the event goes on for every window, the recall window
      // included.
      if (label == platform::kRecallWindow) ui::on_recall_focus_lost(shell, after, recall);
      return false;
  }
  return false;
}

}  // namespace ferrowhistle::shell
