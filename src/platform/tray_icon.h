#pragma once
// The tray icon. Its menu is plain data, built whole by the core and handed over whole
// on every change; the icon turns it into the desktop's menu.
#include <expected>
#include <string>
#include <vector>

namespace ferrowhistle::platform {

struct TrayMenuItem {
  enum class Kind { Text, Check, Separator, Submenu };
  Kind kind = Kind::Text;
  std::string id;    // what a click reports; empty for separators and submenus
  std::string text;  // the label (a submenu's title)
  bool enabled = true;
  bool checked = false;
  std::vector<TrayMenuItem> items;  // a submenu's items

  bool operator==(const TrayMenuItem&) const = default;
};

struct TrayMenu {
  std::vector<TrayMenuItem> items;
  bool operator==(const TrayMenu&) const = default;
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Down, Up };

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Replaces the icon's menu; the error is the menu layer's text.
  virtual std::expected<void, std::string> set_menu(TrayMenu menu) = 0;
};

}  // namespace ferrowhistle::platform
