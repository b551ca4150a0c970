#pragma once
// The tray icon on Linux: a system tray icon whose context menu is built from the core's menu
// model. Where the desktop has no tray the icon waits unseen (Qt docks it if a tray appears); the
// menu's actions stay reachable from the main window.
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/tray_icon.h"

class QMenu;

namespace ferrowhistle::shell {

class QtTrayIcon final : public QObject, public platform::TrayIcon {
  Q_OBJECT

 public:
  using ItemHandler = std::function<void(const std::string& id)>;
  using ClickHandler = std::function<void(platform::MouseButton, platform::MouseButtonState)>;

  // On the GUI thread.
  QtTrayIcon(const QIcon& icon, const QString& tool_tip, ItemHandler on_item, ClickHandler on_click);
  ~QtTrayIcon() override;

  // From any thread; the menu is swapped on the GUI thread.
  std::expected<void, std::string> set_menu(platform::TrayMenu menu) override;

  // The menu model last set (for the end-to-end tests), and a click on one of its items.
  platform::TrayMenu current_menu() const;
  void click_item(const std::string& id);

 private:
  void install(const platform::TrayMenu& menu);

  QSystemTrayIcon icon_;
  std::unique_ptr<QMenu> menu_;
  ItemHandler on_item_;
  ClickHandler on_click_;
  mutable std::mutex mutex_;
  platform::TrayMenu model_;
};

// The program's icon: the window icon and the tray icon.
QIcon program_icon();

}  // namespace ferrowhistle::shell
