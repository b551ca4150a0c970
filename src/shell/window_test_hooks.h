#pragma once
// Test-only calls about the windows and the tray icon (the test build of the program only):
//   "test:window_info" {window}: the window's flags, size and place as Qt has them.
//   "test:screenshot" {window, path}: writes what the window shows to a PNG file.
//   "test:context_menu" {window}: {asked, menu}: how many menus the page asked for by a right-click
//   or the menu key, and the items ({text, enabled}) of the one open now (null: none), which closes.
//   "test:tray_menu": the menu model last set on the tray icon.
//   "test:tray_click" {id}: a click on that menu item.
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/dispatcher.h"
#include "platform/tray_icon.h"

namespace ferrowhistle::tray {
class Tray;
}

namespace ferrowhistle::shell {

class AppWindow;

std::optional<commands::CommandAnswer> handle_window_test_call(std::string_view name, const nlohmann::json& args,
                                                               const std::vector<std::unique_ptr<AppWindow>>& windows,
                                                               const tray::Tray& tray);

nlohmann::ordered_json tray_menu_json(const platform::TrayMenu& menu);

}  // namespace ferrowhistle::shell
