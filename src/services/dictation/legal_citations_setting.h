#pragma once
// The legal-citation switch has one owner, the core: a take's clean-up reads it, the pages change
// it here, and every change is kept in the library and told to every page, so that no page goes on
// showing, or later sends back, an older copy.
#include "core/page_event.h"
#include "services/dictation/stored_switches.h"

namespace ferrowhistle::platform {
class Shell;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::dictation {

// Every page hears each change, whichever page made it.
inline constexpr pages::Event<bool> kLegalCitationsChangedEvent{"legal-citations-changed", pages::types::flag};

// Blocks on nothing: it is called on the thread that delivers page calls.
class LegalCitationsSetting {
 public:
  LegalCitationsSetting(StoredSwitch& stored, platform::Shell& shell) : stored_(stored), shell_(shell) {}

  // The user's choice, from a page.
  void set(bool on);
  // The library opened and the stored setting was read: a page that asked before learns it now.
  void library_read();
  SwitchState state() { return stored_.state(); }

 private:
  StoredSwitch& stored_;
  platform::Shell& shell_;
};

}  // namespace ferrowhistle::dictation
