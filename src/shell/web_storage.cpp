#include "shell/web_storage.h"

#include <QStandardPaths>
#include <QWebEngineProfile>

#include <system_error>

#include "core/log.h"
#include "platform/paths.h"
#include "services/database/private_files.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell"};
namespace fs = std::filesystem;

fs::path to_path(const QString& text) { return fs::path(text.toStdString()); }

}  // namespace

std::optional<fs::path> prepare_web_storage_folder(const fs::path& app_data) {
  const fs::path folder = app_data / "webview";
  if (auto made = database::create_private_folder(folder); !made) {
    kLog.warn("the pages' storage folder {} could not be made: {}", folder.string(), made.error());
    return std::nullopt;
  }
  return folder;
}

void remove_empty_folders(const fs::path& folder, const fs::path& stop) {
  const fs::path end = stop.lexically_normal();
  for (fs::path current = folder.lexically_normal(); current.has_relative_path() && current != end;
       current = current.parent_path()) {
    // A folder outside stop is never touched, and only empty folders go.
    const fs::path inside = current.lexically_relative(end);
    if (inside.empty() || *inside.begin() == "..") return;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(current, error)) || !fs::is_empty(current, error) || error) return;
    if (!fs::remove(current, error)) return;
  }
}

QWebEngineProfile* make_web_profile(const QString& identifier, QObject* parent) {
  const auto data = platform::paths::app_data_folder();
  const auto storage = data ? prepare_web_storage_folder(*data) : std::nullopt;
  if (!storage) return new QWebEngineProfile(parent);

  // Where the webview puts a named profile by default: under the application's name.
  const QString default_location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const fs::path generic = to_path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  auto* profile = new QWebEngineProfile(identifier, parent);
  profile->setPersistentStoragePath(QString::fromStdString(storage->string()));
  if (const auto cache = platform::paths::cache_folder()) {
    profile->setCachePath(QString::fromStdString((*cache / identifier.toStdString() / "webview").string()));
  }
  if (!default_location.isEmpty() && !generic.empty()) {
    remove_empty_folders(to_path(default_location) / "QtWebEngine" / identifier.toStdString(), generic);
  }
  return profile;
}

}  // namespace ferrowhistle::shell
