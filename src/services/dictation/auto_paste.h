#pragma once
// The Auto-paste setting has one owner, the core: a take reads it, the pages' switch and the tray's
// item change it here, and every change is kept in the library, shown in the tray and told to every
// page, so that no page or menu goes on showing an older copy.
#include "core/page_event.h"
#include "services/dictation/stored_switches.h"

namespace ferrowhistle {
class TaskRuntime;
namespace platform {
class Shell;
}  // namespace platform
namespace tray {
class Tray;
}  // namespace tray
}  // namespace ferrowhistle

namespace ferrowhistle::dictation {

// Every page hears each change, whoever made it.
inline constexpr pages::Event<bool> kAutoPasteChangedEvent{"auto-paste-changed", pages::types::flag};

// Blocks on nothing: it is called on the thread that delivers page calls and on the one that runs
// the tray's clicks. The tray's menu, which reads the library, is rebuilt on the blocking pool.
class AutoPaste {
 public:
  AutoPaste(StoredSwitch& stored, tray::Tray& tray, platform::Shell& shell, TaskRuntime& runtime)
      : stored_(stored), tray_(tray), shell_(shell), runtime_(runtime) {}

  // The user's choice, from a page.
  void set(bool on);
  // The tray's item: the other position.
  void flip();
  // The library opened and the stored setting was read: a page that asked before learns it now,
  // and the tray shows it. Called with the library locked, so the menu is left to the pool.
  void library_read();
  SwitchState state() { return stored_.state(); }

 private:
  // Tells every page and rebuilds the tray's menu.
  void show(bool on);

  StoredSwitch& stored_;
  tray::Tray& tray_;
  platform::Shell& shell_;
  TaskRuntime& runtime_;
};

}  // namespace ferrowhistle::dictation
