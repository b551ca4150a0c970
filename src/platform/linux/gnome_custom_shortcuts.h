#pragma once
// Custom shortcuts in GNOME's settings: the media-keys plugin's list of custom keybinding paths,
// each a relocatable custom-keybinding with a name, a command and a binding. New entries go at new
// paths of the program's own, appended to the list; no entry already there is changed.
#include <memory>
#include <string_view>

#include "platform/custom_shortcuts.h"

namespace ferrowhistle::platform {

class GnomeCustomShortcuts final : public CustomShortcuts {
 public:
  // Nothing unless the desktop (an XDG_CURRENT_DESKTOP value) is GNOME and both schemas are
  // installed.
  static std::unique_ptr<GnomeCustomShortcuts> open(std::string_view current_desktop);

  std::expected<std::vector<CustomShortcutAdded>, std::string> add(
      const std::vector<CustomShortcut>& shortcuts) override;
  // Entries at the program's own paths (ferrowhistle-…) in the list whose command is a move's
  // `from`.
  std::expected<std::vector<std::string>, std::string> move_commands(const std::vector<CommandMove>& moves) override;

 private:
  GnomeCustomShortcuts() = default;
};

}  // namespace ferrowhistle::platform
