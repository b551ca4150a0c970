/*
 * Passes the recording shortcut's presses on to the shared take start and to a ShortcutTakeFinish,
 * redrawing the tray menu after each start that succeeded.
 */
#include "services/dictation/shortcut_takes.h"

#include "core/log.h"
#include "services/dictation/shortcut_take.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kShortcutTakesLog{"ferrowhistle::dictation::shortcut_takes"};

}  // namespace

std::expected<void, std::string> ShortcutTakes::start() const {
  return started(start_.start(TakeStartOptions{.system_recording = true}));
}

std::expected<void, std::string> ShortcutTakes::adopt() const {
  return started(start_.start(TakeStartOptions{.system_recording = true, .adopting_recorded = true}));
}

std::expected<void, std::string> ShortcutTakes::started(std::expected<void, std::string> started) const {
  if (!started) return started;
  // From the take's own flag rather than "recording": a stop that came in meanwhile is not undone.
  if (auto shown = tray_.rebuild_tray_menu(); !shown) {
    kShortcutTakesLog.warn("Failed to update the tray: {}", shown.error());
  }
  // Still success when the tray failed to update: the take is already recording, so an error here
  // would misreport it.
  return started;
}

void ShortcutTakes::finish() const {
  // Built anew for each call, so the settings it reads when one take ends do not carry over to the
  // next.
  ShortcutTakeFinish take(stop_, state_.engine, state_.db, dictation_, paste_, desk_, tray_, overlay_, notices_);
  (void)take.finish();
}

}  // namespace ferrowhistle::dictation
