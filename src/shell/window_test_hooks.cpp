/*
 * Answers test calls that inspect or act on the Qt windows and the tray icon. A call first finds
 * its target, a window by its label or the icon from the tray, and gives a failed answer when
 * there is none; the target's state then goes back as JSON text. An unknown name gives `nullopt`.
 * The calls use Qt's GUI objects directly, so they belong on the GUI thread.
 */
#include "shell/window_test_hooks.h"

#include <QPixmap>

#include "services/tray/tray_menu.h"
#include "shell/app_window.h"
#include "shell/qt_tray_icon.h"
#include "util/json_text.h"

namespace ferrowhistle::shell {
namespace {

// Arguments that are missing, not a string or not in an object all read as empty text, so callers
// have one case to test.
std::string text_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return "";
  return args[key].get<std::string>();
}

// The pointer is borrowed from `windows`, which keeps ownership; null when no label matches.
AppWindow* find(const std::vector<std::unique_ptr<AppWindow>>& windows, std::string_view label) {
  for (const auto& window : windows) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

// Calls itself for submenus, so the JSON nests as the menu does.
nlohmann::ordered_json items_json(const std::vector<platform::TrayMenuItem>& items) {
  using Kind = platform::TrayMenuItem::Kind;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& item : items) {
    const char* kind = item.kind == Kind::Text        ? "text"
                       : item.kind == Kind::Check     ? "check"
                       : item.kind == Kind::Separator ? "separator"
                                                      : "submenu";
    nlohmann::ordered_json entry = {{"kind", kind}, {"id", item.id}, {"text", item.text}, {"enabled", item.enabled}};
    // `checked` and `items` appear only on the kinds that use them; a reader has to look at `kind`
    // first.
    if (item.kind == Kind::Check) entry["checked"] = item.checked;
    if (item.kind == Kind::Submenu) entry["items"] = items_json(item.items);
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace

nlohmann::ordered_json tray_menu_json(const platform::TrayMenu& menu) { return items_json(menu.items); }

std::optional<commands::CommandAnswer> handle_window_test_call(std::string_view name, const nlohmann::json& args,
                                                               const std::vector<std::unique_ptr<AppWindow>>& windows,
                                                               const tray::Tray& tray) {
  if (name == "test:window_info" || name == "test:screenshot") {
    AppWindow* window = find(windows, text_arg(args, "window"));
    if (window == nullptr) return commands::CommandAnswer{false, std::string(name) + " needs an existing window"};
    if (name == "test:window_info") return commands::CommandAnswer{true, json_text::dump(window->describe())};
    const std::string path = text_arg(args, "path");
    if (path.empty()) return commands::CommandAnswer{false, "test:screenshot needs a path"};
    // A failed save is not a failed call: the answer is still a success, with the text "false".
    const bool saved = window->grab().save(QString::fromStdString(path), "PNG");
    return commands::CommandAnswer{true, saved ? "true" : "false"};
  }
  if (name == "test:context_menu") {
    AppWindow* window = find(windows, text_arg(args, "window"));
    if (window == nullptr) return commands::CommandAnswer{false, "test:context_menu needs an existing window"};
    // Read before the menu is closed, so that the answer describes it as it was while open.
    const auto state = window->context_menu_state();
    window->close_context_menu();
    return commands::CommandAnswer{true, json_text::dump(state)};
  }
  if (name == "test:tray_menu" || name == "test:tray_click") {
    // The cast gives null both when the tray has no icon and when its icon is of another class.
    const auto icon = std::dynamic_pointer_cast<QtTrayIcon>(tray.icon());
    if (icon == nullptr) return commands::CommandAnswer{false, "there is no tray icon"};
    if (name == "test:tray_menu")
      return commands::CommandAnswer{true, json_text::dump(tray_menu_json(icon->current_menu()))};
    // A missing id is passed on as empty text, and the answer does not tell whether an item had
    // the id.
    icon->click_item(text_arg(args, "id"));
    return commands::CommandAnswer{true, "null"};
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::shell
