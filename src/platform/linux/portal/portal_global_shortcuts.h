#pragma once
// Global shortcuts through the desktop portal, where a Wayland session offers them: the program's
// shortcuts are bound once, by stable ids, each with its description and the chord it would like;
// the desktop picks the trigger (the user may change it in the desktop's settings) and says which
// it assigned. The desktop keeps the binding by those ids, so later starts only list it.
#include <memory>
#include <string>
#include <vector>

#include "platform/global_shortcuts.h"

namespace ferrowhistle::platform {

class PortalBus;

struct PortalShortcut {
  std::string id;
  std::string description;
  KeyChord preferred;  // the chord the program registers for it
};

// How the program is named in the desktop's own shortcut settings.
struct DesktopShortcutName {
  std::string component;     // the program's desktop file name
  std::string display_name;  // what the settings show
};

class PortalGlobalShortcuts final : public GlobalShortcuts {
 public:
  // Nothing when the session bus has no portal running that offers global shortcuts (this does not
  // start one: see LatePortalShortcuts). The binding runs in the
  // background: the desktop may ask the user first. Where the portal binds nothing and the desktop
  // keeps shortcut settings of its own (KDE Plasma), the shortcuts are registered there as `name`.
  static std::unique_ptr<PortalGlobalShortcuts> open(std::vector<PortalShortcut> shortcuts,
                                                     DesktopShortcutName name = {"ferrowhistle", "Ferrowhistle"});
  ~PortalGlobalShortcuts() override;

  // Only the chords of the shortcuts given to open(): the desktop, not the program, sets others.
  std::expected<void, std::string> register_chord(const KeyChord& chord, Handler handler) override;
  std::expected<void, std::string> unregister_chord(const KeyChord& chord) override;
  bool is_registered(const KeyChord& chord) override;
  void unregister_all() override;
  std::optional<std::string> assigned_trigger(const KeyChord& chord) override;
  ShortcutRunner runner() override;
  void on_changed(std::function<void()> changed) override;
  // Whether the desktop has answered the binding (either way); for waiting in tests.
  bool settled() const;

  struct Impl;

 private:
  explicit PortalGlobalShortcuts(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The chord as the portal's preferred trigger: "CTRL+SHIFT+space" (modifiers, then the key's name).
std::string portal_trigger(const KeyChord& chord);

}  // namespace ferrowhistle::platform
