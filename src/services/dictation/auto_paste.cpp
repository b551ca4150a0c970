#include "services/dictation/auto_paste.h"

#include "core/log.h"
#include "core/task_runtime.h"
#include "platform/shell.h"
#include "services/tray/tray_menu.h"

namespace ferrowhistle::dictation {
namespace {
constexpr log::Logger kLog{"ferrowhistle::dictation::auto_paste"};
}

void AutoPaste::set(bool on) {
  stored_.set(on);
  show(on);
}

void AutoPaste::flip() { show(stored_.flip()); }

void AutoPaste::library_read() {
  const SwitchState state = stored_.state();
  if (state.known == SwitchKnown::Chosen) show(state.on);
}

void AutoPaste::show(bool on) {
  shell_.emit_all(kAutoPasteChangedEvent, on);
  // The menu shows the setting as it stands when it is set, so a rebuild that runs late never
  // shows an older one.
  runtime_.spawn_blocking([this] {
    if (auto shown = tray_.rebuild_tray_menu(); !shown) {
      kLog.warn("The tray does not show the Auto-paste change: {}", shown.error());
    }
  });
}

}  // namespace ferrowhistle::dictation
