/*
 * Builds the callbacks through which a paste brings back the main window or Quick Recall, both
 * holding references to the objects passed in.
 */
#include "services/ui/paste_windows.h"

#include "services/paste/app_pastes.h"
#include "services/paste/paste_desk.h"
#include "services/ui/main_window.h"
#include "services/ui/quick_recall.h"
#include "services/ui/ui_state.h"

namespace ferrowhistle::ui {

paste::AppWindows paste_windows(platform::Shell& shell, Clock& clock, paste::PasteDesk& desk, paste::PasteState& paste,
                                UiState& ui) {
  return paste::AppWindows{
      .show_main_window = [&shell, &desk, &paste] { show_main_window(shell, desk.apps, paste); },
      .show_recall_again =
          [&shell, &clock, &ui] {
            // The number of this showing goes on to the watch, so that a later showing ends it.
            const auto generation = show_recall_again(shell, ui.recall);
            if (!generation) return;
            hide_unfocused_recall(shell, clock, *generation, ui.recall);
          },
  };
}

}  // namespace ferrowhistle::ui
