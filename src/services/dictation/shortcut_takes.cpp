#include "services/dictation/shortcut_takes.h"

#include "services/dictation/shortcut_take.h"

namespace ferrowhistle::dictation {

std::expected<void, std::string> ShortcutTakes::start() const {
  return start_.start(TakeStartOptions{.system_recording = true});
}

void ShortcutTakes::finish() const {
  ShortcutTakeFinish take(stop_, state_.engine, state_.db, dictation_, paste_, desk_, tray_, overlay_, notices_);
  (void)take.finish();
}

}  // namespace ferrowhistle::dictation
