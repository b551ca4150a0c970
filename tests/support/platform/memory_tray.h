/*
 * Stands in for the tray icon and the application icons, keeping in memory what the code under
 * test hands over or asks for. A test prepares failures or icons, lets the code call the
 * overridden methods, then reads the records back. Each class locks its own mutex in its methods,
 * and the getters return copies, so later calls do not change a result already taken.
 */
#pragma once
// In-memory tray icon and application icons for tests.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_icons.h"
#include "platform/tray_icon.h"

namespace ferrowhistle::platform {

class MemoryTrayIcon final : public TrayIcon {
 public:
  std::expected<void, std::string> set_menu(TrayMenu menu) override {
    std::lock_guard lock(mutex_);
    // A refused menu is not recorded, so `last_menu` and `last_text` go on answering from the last
    // one accepted.
    if (error_) return std::unexpected(*error_);
    menus_.push_back(std::move(menu));
    return {};
  }
  // Every menu set so far, oldest first.
  std::vector<TrayMenu> menus() const {
    std::lock_guard lock(mutex_);
    return menus_;
  }
  std::optional<TrayMenu> last_menu() const {
    std::lock_guard lock(mutex_);
    if (menus_.empty()) return std::nullopt;
    return menus_.back();
  }
  // The text of item `id` in the menu last set; none before a menu was set or without that item.
  std::optional<std::string> last_text(std::string_view id) const {
    std::lock_guard lock(mutex_);
    if (menus_.empty()) return std::nullopt;
    for (const auto& item : menus_.back().items) {
      if (item.id == id) return item.text;
    }
    return std::nullopt;
  }
  void fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TrayMenu> menus_;
  std::optional<std::string> error_;
};

class MemoryAppIcons final : public AppIcons {
 public:
  std::optional<std::vector<std::uint8_t>> icon_png(std::string_view app_name) override {
    std::lock_guard lock(mutex_);
    // Noted before the search, so names without an icon and repeated requests are listed too.
    lookups_.emplace_back(app_name);
    const auto it = icons_.find(app_name);
    if (it == icons_.end()) return std::nullopt;
    return it->second;
  }
  void add(std::string name, std::vector<std::uint8_t> png) {
    std::lock_guard lock(mutex_);
    // Adding a name again replaces its image.
    icons_[std::move(name)] = std::move(png);
  }
  std::vector<std::string> lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> icons_;
  std::vector<std::string> lookups_;
};

}  // namespace ferrowhistle::platform
