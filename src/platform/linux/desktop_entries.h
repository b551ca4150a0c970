#pragma once
// Finds an application's icon and name through the desktop's application entries (*.desktop files
// under the XDG data folders): the entry whose Name, StartupWMClass or file name matches the name
// the desktop reports for a running window (its WM_CLASS class or its title).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::platform {

// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share)
// with /applications; the home one first, as the desktop reads them.
std::vector<std::filesystem::path> application_entry_folders();

// The Icon= value (a theme name or an absolute path) of the best matching entry: an exact match of
// Name, StartupWMClass or the file name without ".desktop" wins over a match that ignores ASCII
// case (or matches only the last dotted part of the file name, as in "org.gnome.Terminal").
std::optional<std::string> desktop_entry_icon(std::string_view app_name,
                                              const std::vector<std::filesystem::path>& folders);

// The Name= value (the name menus show) of the entry matched the same way.
std::optional<std::string> desktop_entry_name(std::string_view app_name,
                                              const std::vector<std::filesystem::path>& folders);

}  // namespace ferrowhistle::platform
