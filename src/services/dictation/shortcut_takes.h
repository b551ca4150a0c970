#pragma once
// The recording shortcut's takes, wired once to what they use: a press starts one for another
// program, the next press finishes it in the core.
#include <expected>
#include <string>

#include "platform/notifications.h"
#include "services/app_state/app_state.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/start_take.h"
#include "services/dictation/stop_take.h"
#include "services/paste/paste_desk.h"
#include "services/tray/tray_menu.h"
#include "services/ui/overlay.h"

namespace ferrowhistle::dictation {

class ShortcutTakes {
 public:
  ShortcutTakes(const TakeStart& start, const TakeStop& stop, AppState& state, DictationState& dictation,
                paste::PasteState& paste, paste::PasteDesk& desk, tray::Tray& tray, const ui::Overlay& overlay,
                platform::Notifications& notices)
      : start_(start),
        stop_(stop),
        state_(state),
        dictation_(dictation),
        paste_(paste),
        desk_(desk),
        tray_(tray),
        overlay_(overlay),
        notices_(notices) {}

  // The error is for the user. A take that started shows on the tray, with or without a window; a
  // start that failed leaves the tray as it was.
  std::expected<void, std::string> start() const;
  // The same for the take the microphone recorded since a press during the program's start.
  std::expected<void, std::string> adopt() const;
  // Leaves a take the window started to the window. Blocks its thread until the text is pasted or
  // the take failed.
  void finish() const;

 private:
  // What follows a start: the tray shows the take that started.
  std::expected<void, std::string> started(std::expected<void, std::string> started) const;

  const TakeStart& start_;
  const TakeStop& stop_;
  AppState& state_;
  DictationState& dictation_;
  paste::PasteState& paste_;
  paste::PasteDesk& desk_;
  tray::Tray& tray_;
  const ui::Overlay& overlay_;
  platform::Notifications& notices_;
};

}  // namespace ferrowhistle::dictation
