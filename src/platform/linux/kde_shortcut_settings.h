#pragma once
// KDE Plasma's own shortcut settings (its kglobalaccel service on the session bus). A shortcut
// registered there under the program's name fires whatever has the focus, and the user sees and
// changes it in the desktop's shortcut settings. Plasma 5.27's shortcut portal binds nothing, so
// this is where the program's shortcuts go there.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/global_shortcuts.h"

namespace ferrowhistle::platform {

class PortalBus;

class KdeShortcutSettings {
 public:
  using Pressed = std::function<void(const std::string& id, KeyState state)>;

  // Nothing when the bus has no kglobalaccel service. `component` names the program there (its
  // desktop file's name), `display_name` is what the settings show.
  static std::unique_ptr<KdeShortcutSettings> open(PortalBus& bus, std::string component, std::string display_name);

  // Whether the settings hold the shortcut `id` of the program already (from an earlier start).
  bool holds(const std::string& id);
  // Registers the shortcut with its description and, unless the user gave it other keys there
  // before, `chord`. The trigger it then has, in the desktop's words ("Ctrl+Shift+Space"); empty
  // when it has none.
  std::expected<std::string, std::string> add(const std::string& id, const std::string& description,
                                              const KeyChord& chord);
  // `pressed` runs on the bus thread for each press and release of the program's shortcuts.
  void on_pressed(Pressed pressed);

 private:
  KdeShortcutSettings(PortalBus& bus, std::string component, std::string display_name);
  PortalBus& bus_;
  const std::string component_;
  const std::string display_name_;
};

// The Qt key code (modifiers included) of a chord, as the settings store it; 0 for a key it has no
// code for.
int qt_key_code(const KeyChord& chord);
// "Ctrl+Shift+Space" for a Qt key code.
std::string qt_key_text(int code);

}  // namespace ferrowhistle::platform
