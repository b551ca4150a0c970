#pragma once
// Global shortcuts for tests: chords can be refused, and presses are simulated.
#include <mutex>
#include <set>
#include <vector>

#include "platform/global_shortcuts.h"

namespace ferrowhistle::platform {

class MemoryGlobalShortcuts final : public GlobalShortcuts {
 public:
  std::expected<void, std::string> register_chord(const KeyChord& chord, Handler handler) override;
  std::expected<void, std::string> unregister_chord(const KeyChord& chord) override;
  bool is_registered(const KeyChord& chord) override;
  void unregister_all() override;
  std::optional<std::string> assigned_trigger(const KeyChord& chord) override;
  ShortcutRunner runner() override;
  void on_changed(std::function<void()> changed) override;

  // As a desktop that runs the shortcuts itself: every chord's trigger is the desktop's `trigger`.
  void assign_triggers(std::string trigger);
  // What makes the shortcuts fire (the program's own grab unless told).
  void run_by(ShortcutRunner runner);
  // Tells the listener of on_changed(), as the desktop does on its own thread.
  void announce_change();
  // Chords that "another program" holds: registering them fails.
  void refuse(const KeyChord& chord);
  // Delivers a key transition to the chord's handler; false when it is not registered.
  bool press(const KeyChord& chord, KeyState state = KeyState::Pressed);
  int registrations() const { return registrations_; }
  int unregistrations() const { return unregistrations_; }

 private:
  std::mutex mutex_;
  std::vector<std::pair<KeyChord, Handler>> registered_;
  std::vector<KeyChord> refused_;
  ShortcutRunner runner_ = ShortcutRunner::Program;
  std::optional<std::string> assigned_;
  std::function<void()> changed_;
  int registrations_ = 0;
  int unregistrations_ = 0;
};

}  // namespace ferrowhistle::platform
