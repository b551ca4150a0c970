/*
 * Keeps a system tray icon with a menu built from a plain description, and passes clicks to the
 * two handlers given at construction. A new menu is stored under a mutex as the model and then
 * built into Qt objects on the GUI thread, so current_menu can be read elsewhere without touching
 * Qt. Chosen items reach the item handler by their id.
 */
#include "shell/qt_tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "core/log.h"
#include "shell/qt_shell.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::tray"};

void add_items(QMenu& menu, const std::vector<platform::TrayMenuItem>& items, const QtTrayIcon::ItemHandler& on_item) {
  using Kind = platform::TrayMenuItem::Kind;
  for (const auto& item : items) {
    switch (item.kind) {
      case Kind::Separator:
        menu.addSeparator();
        break;
      case Kind::Submenu: {
        QMenu* submenu = menu.addMenu(QString::fromStdString(item.text));
        submenu->setEnabled(item.enabled);
        // Submenus are filled by the same function, to any depth; each QMenu owns what was added
        // to it.
        add_items(*submenu, item.items, on_item);
        break;
      }
      case Kind::Text:
      case Kind::Check: {
        QAction* action = menu.addAction(QString::fromStdString(item.text));
        action->setEnabled(item.enabled);
        if (item.kind == Kind::Check) {
          action->setCheckable(true);
          action->setChecked(item.checked);
        }
        // Handler and id are copied into the connection, so the description may be gone by the
        // time of a click. With the action as context, the connection ends with its menu.
        QObject::connect(action, &QAction::triggered, action, [on_item, id = item.id] { on_item(id); });
        break;
      }
    }
  }
}

}  // namespace

QIcon program_icon() {
  // A microphone on a rounded square, drawn at the sizes the desktop asks for most.
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 64-unit grid and scaled: at size 16, s is 0.25 and the 60-unit
    // square is 15 pixels wide.
    const double s = size / 64.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x6f, 0x8b));
    painter.drawRoundedRect(QRectF(2 * s, 2 * s, 60 * s, 60 * s), 14 * s, 14 * s);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(24 * s, 12 * s, 16 * s, 26 * s), 8 * s, 8 * s);
    QPen pen(Qt::white, 4 * s);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: from 200 to 340
    // degrees the arc passes the bottom, at y 46, where the stem starts.
    painter.drawArc(QRectF(18 * s, 18 * s, 28 * s, 28 * s), 200 * 16, 140 * 16);
    painter.drawLine(QPointF(32 * s, 46 * s), QPointF(32 * s, 52 * s));
    painter.drawLine(QPointF(25 * s, 52 * s), QPointF(39 * s, 52 * s));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QtTrayIcon::QtTrayIcon(const QIcon& icon, const QString& tool_tip, ItemHandler on_item, ClickHandler on_click)
    : icon_(icon), on_item_(std::move(on_item)), on_click_(std::move(on_click)) {
  icon_.setToolTip(tool_tip);
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Qt reports a finished left click as Trigger; the right button opens the menu itself.
    if (reason == QSystemTrayIcon::Trigger) {
      on_click_(platform::MouseButton::Left, platform::MouseButtonState::Up);
    } else if (reason == QSystemTrayIcon::MiddleClick) {
      on_click_(platform::MouseButton::Middle, platform::MouseButtonState::Up);
    }
  });
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    kLog.info("No system tray on this desktop: the tray icon waits for one; its actions stay in the main window");
  }
  icon_.show();
}

// The icon does not own its menu, so it lets go of it before the members are destroyed.
QtTrayIcon::~QtTrayIcon() { icon_.setContextMenu(nullptr); }

std::expected<void, std::string> QtTrayIcon::set_menu(platform::TrayMenu menu) {
  {
    std::lock_guard lock(mutex_);
    // Stored before the hand-over, so current_menu may already return a menu that the icon does
    // not show yet.
    model_ = menu;
  }
  on_gui_thread([this, menu = std::move(menu)] { install(menu); });
  return {};
}

void QtTrayIcon::install(const platform::TrayMenu& menu) {
  auto built = std::make_unique<QMenu>();
  add_items(*built, menu.items, on_item_);
  // The icon gets the new menu before the assignment below destroys the old one, so it never
  // points to a deleted menu.
  icon_.setContextMenu(built.get());
  menu_ = std::move(built);
}

platform::TrayMenu QtTrayIcon::current_menu() const {
  std::lock_guard lock(mutex_);
  return model_;
}

// Takes the path of a real click, through the same handler on the GUI thread, without looking the
// id up in the menu.
void QtTrayIcon::click_item(const std::string& id) {
  on_gui_thread([this, id] { on_item_(id); });
}

}  // namespace ferrowhistle::shell
