#include "services/dictation/auto_paste.h"

#include "core/log.h"
#include "platform/shell.h"
#include "services/tray/tray_menu.h"

namespace ferrowhistle::dictation {
namespace {
constexpr log::Logger kLog{"ferrowhistle::dictation::auto_paste"};
}

std::expected<void, std::string> AutoPaste::set(bool on) {
  stored_.set(on);
  return changed(on);
}

std::expected<void, std::string> AutoPaste::flip() { return changed(stored_.flip()); }

std::expected<void, std::string> AutoPaste::changed(bool on) {
  kLog.info("Auto-paste: {}", on ? "on" : "off");
  shell_.emit_all(kAutoPasteChangedEvent, on);
  auto shown = tray_.rebuild_tray_menu(on);
  if (!shown) kLog.warn("The tray does not show the Auto-paste change: {}", shown.error());
  return shown;
}

}  // namespace ferrowhistle::dictation
