/*
 * Finds an application's icon by its desktop entry, or by its name when it has no entry, and
 * returns it as PNG bytes. Every step that yields no picture ends in an empty result.
 */
#include "shell/qt_app_icons.h"

#include <QBuffer>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>

#include "platform/linux/desktop_entries.h"

namespace ferrowhistle::shell {

std::optional<std::vector<std::uint8_t>> QtAppIcons::icon_png(std::string_view app_name) {
  QIcon icon;
  if (const auto icon_name = platform::desktop_entry_icon(app_name, platform::application_entry_folders())) {
    const QString name = QString::fromStdString(*icon_name);
    icon = QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
  } else {
    // No entry: many programs' window class is also their theme icon's name ("firefox").
    icon = QIcon::fromTheme(QString::fromStdString(std::string(app_name)).toLower());
  }
  if (icon.isNull()) return std::nullopt;
  QPixmap pixmap = icon.pixmap(platform::kAppIconPixels, platform::kAppIconPixels);
  // An icon made from a file path is not null even if the file cannot be loaded; that shows only
  // here.
  if (pixmap.isNull()) return std::nullopt;
  // Icons of other sizes are scaled with their proportions kept: for a 64-pixel box, 48 x 24
  // becomes 64 x 32.
  if (pixmap.width() != platform::kAppIconPixels || pixmap.height() != platform::kAppIconPixels) {
    pixmap = pixmap.scaled(platform::kAppIconPixels, platform::kAppIconPixels, Qt::KeepAspectRatio,
                           Qt::SmoothTransformation);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !pixmap.save(&buffer, "PNG")) return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace ferrowhistle::shell
