#pragma once
// The desktop's global-shortcut facility: system-wide key chords bound to handlers.
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace ferrowhistle::platform {

// kSuper is the Super (logo) key; Ctrl stays Ctrl.
enum Modifier : unsigned { kSuper = 1, kControl = 2, kOption = 4, kShift = 8 };

struct KeyChord {
  unsigned modifiers = 0;
  std::string key;  // canonical key name: "a".."z", "0".."9", "f1".."f12", "space", "return", "minus", ...
  bool operator==(const KeyChord&) const = default;
};

enum class KeyState { Pressed, Released };

// What makes a registered shortcut fire: the program grabbing its own chord (X11), the desktop's
// shortcut portal (which may have asked the user in a dialog), the desktop's own shortcut settings
// the program registered it in, or nothing: the user binds the program's command line instead.
enum class ShortcutRunner { Program, DesktopPortal, DesktopSettings, Nobody };

class GlobalShortcuts {
 public:
  using Handler = std::function<void(const KeyChord&, KeyState)>;
  virtual ~GlobalShortcuts() = default;
  // The error is the facility's own text (for example when another program holds the chord).
  virtual std::expected<void, std::string> register_chord(const KeyChord& chord, Handler handler) = 0;
  virtual std::expected<void, std::string> unregister_chord(const KeyChord& chord) = 0;
  virtual bool is_registered(const KeyChord& chord) = 0;
  virtual void unregister_all() = 0;
  // Where the desktop, not the chord, decides what runs the action: the trigger it assigned, in
  // its own words ("Ctrl+Alt+Space"), empty while it has assigned none. Nothing where the chord
  // itself is the trigger.
  virtual std::optional<std::string> assigned_trigger(const KeyChord&) { return std::nullopt; }
  virtual ShortcutRunner runner() { return ShortcutRunner::Program; }
  // Calls `changed`, on a thread of the facility's, whenever runner() or an assigned trigger
  // changes after start (a desktop portal that starts after the program, for one). One listener.
  virtual void on_changed(std::function<void()> changed) { (void)changed; }
};

}  // namespace ferrowhistle::platform
