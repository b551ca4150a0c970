#pragma once
// The paste area's own state: the auto-paste switch the pages set, the paste targets, the
// clipboard's saved contents, the last hotkey paste, the lock that keeps pastes from overlapping
// and the main window's place.
#include <atomic>
#include <optional>

#include "core/async_mutex.h"
#include "platform/physical_position.h"
#include "services/paste/clipboard_restore.h"
#include "services/paste/dictation_record.h"
#include "services/paste/paste_targets.h"
#include "util/guarded.h"

namespace ferrowhistle::paste {

struct PasteState {
  // Whether a shortcut take's text goes into the front application.
  std::atomic<bool> auto_paste_enabled{true};
  PasteTargetState targets;
  ClipboardState clipboard_state;
  DictationRecord dictation;
  // Held by every paste command for its whole run, so pastes never overlap.
  AsyncMutex lock;
  // Where a paste that hid the main window puts it back.
  Guarded<std::optional<platform::PhysicalPosition>> main_window_position;
};

}  // namespace ferrowhistle::paste
