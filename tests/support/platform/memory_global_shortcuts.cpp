/*
 * Keeps a list of chords with their handlers and lets a test press them. register_chord() adds a
 * pair, press() looks it up and calls its handler, and unregister_chord() or unregister_all()
 * takes it away. The list, the refusals and the settings share one mutex, which is released before
 * a handler or the change listener is called, so that these can call back in.
 */
#include "support/platform/memory_global_shortcuts.h"

#include <algorithm>

namespace ferrowhistle::platform {

// Refusals are checked before duplicates, and a duplicate leaves the first handler in place.
// Neither failure is counted in registrations_.
std::expected<void, std::string> MemoryGlobalShortcuts::register_chord(const KeyChord& chord, Handler handler) {
  std::lock_guard lock(mutex_);
  if (std::find(refused_.begin(), refused_.end(), chord) != refused_.end()) {
    return std::unexpected(std::string("the shortcut is held by another program"));
  }
  for (const auto& entry : registered_) {
    if (entry.first == chord) return std::unexpected(std::string("the shortcut is already registered"));
  }
  registered_.emplace_back(chord, std::move(handler));
  ++registrations_;
  return {};
}

std::expected<void, std::string> MemoryGlobalShortcuts::unregister_chord(const KeyChord& chord) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(registered_.begin(), registered_.end(), [&](const auto& e) { return e.first == chord; });
  if (it == registered_.end()) return std::unexpected(std::string("the shortcut is not registered"));
  registered_.erase(it);
  ++unregistrations_;
  return {};
}

bool MemoryGlobalShortcuts::is_registered(const KeyChord& chord) {
  std::lock_guard lock(mutex_);
  return std::any_of(registered_.begin(), registered_.end(), [&](const auto& e) { return e.first == chord; });
}

std::optional<std::string> MemoryGlobalShortcuts::assigned_trigger(const KeyChord&) {
  std::lock_guard lock(mutex_);
  return assigned_;
}

ShortcutRunner MemoryGlobalShortcuts::runner() {
  std::lock_guard lock(mutex_);
  return runner_;
}

void MemoryGlobalShortcuts::run_by(ShortcutRunner runner) {
  std::lock_guard lock(mutex_);
  runner_ = runner;
}

void MemoryGlobalShortcuts::on_changed(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  changed_ = std::move(changed);
}

// Calls a copy outside the lock, since a listener that asks for runner() or assigned_trigger()
// takes the same mutex.
void MemoryGlobalShortcuts::announce_change() {
  std::function<void()> changed;
  {
    std::lock_guard lock(mutex_);
    changed = changed_;
  }
  if (changed) changed();
}

void MemoryGlobalShortcuts::assign_triggers(std::string trigger) {
  std::lock_guard lock(mutex_);
  assigned_ = std::move(trigger);
}

// Counts one for each chord removed: with three registered, unregistrations_ rises by 3.
void MemoryGlobalShortcuts::unregister_all() {
  std::lock_guard lock(mutex_);
  unregistrations_ += static_cast<int>(registered_.size());
  registered_.clear();
}

// Affects later registrations only; a chord already registered stays and can still be pressed.
void MemoryGlobalShortcuts::refuse(const KeyChord& chord) {
  std::lock_guard lock(mutex_);
  refused_.push_back(chord);
}

bool MemoryGlobalShortcuts::press(const KeyChord& chord, KeyState state) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(registered_.begin(), registered_.end(), [&](const auto& e) { return e.first == chord; });
    if (it == registered_.end()) return false;
    // Copied, so the handler may unregister its own chord while it runs.
    handler = it->second;
  }
  handler(chord, state);
  return true;
}

}  // namespace ferrowhistle::platform
