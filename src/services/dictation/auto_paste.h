#pragma once
// The Auto-paste setting has one owner, the core: a take reads it, the pages' switch and the tray's
// item change it here, and every change is kept in the library, shown in the tray and told to every
// page, so that no page or menu goes on showing an older copy.
#include <expected>
#include <string>

#include "core/page_event.h"
#include "services/dictation/stored_switches.h"

namespace ferrowhistle {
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

// Runs on the caller's thread and rebuilds the tray there, which reads the library: never on the
// thread that delivers page calls or runs the tray's clicks.
class AutoPaste {
 public:
  AutoPaste(StoredSwitch& stored, tray::Tray& tray, platform::Shell& shell)
      : stored_(stored), tray_(tray), shell_(shell) {}

  // The user's choice, from a page. Fails only with the tray's refusal of its new menu, which is
  // logged here.
  std::expected<void, std::string> set(bool on);
  // The tray's item: the other position.
  std::expected<void, std::string> flip();
  SwitchState state() { return stored_.state(); }

 private:
  std::expected<void, std::string> changed(bool on);

  StoredSwitch& stored_;
  tray::Tray& tray_;
  platform::Shell& shell_;
};

}  // namespace ferrowhistle::dictation
