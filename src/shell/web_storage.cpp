#include "shell/web_storage.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

#include "core/log.h"
#include "platform/paths.h"
#include "services/database/private_files.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell"};
namespace fs = std::filesystem;

// The profile's storage name; the webview keeps its data in "QtWebEngine/<name>" under the
// application's standard data location.
constexpr char kStorageName[] = "webview";

}  // namespace

std::optional<fs::path> prepare_web_storage_folder(const fs::path& app_data) {
  const fs::path folder = app_data / "QtWebEngine" / kStorageName;
  if (auto parent = database::create_private_folder(folder.parent_path()); !parent) {
    kLog.warn("the pages' storage folder {} could not be made: {}", folder.string(), parent.error());
    return std::nullopt;
  }
  if (auto made = database::create_private_folder(folder); !made) {
    kLog.warn("the pages' storage folder {} could not be made: {}", folder.string(), made.error());
    return std::nullopt;
  }
  return folder;
}

QWebEngineProfile* make_web_profile(const QString& identifier, QObject* parent) {
  const auto data = platform::paths::app_data_folder();
  const auto storage = data ? prepare_web_storage_folder(*data) : std::nullopt;
  if (!storage) return new QWebEngineProfile(parent);

  // A named profile makes (and later writes into) its folder under the standard data location as
  // soon as it exists, before its storage path can be set. While it is made, that location is the
  // application-data folder itself, so the folder it makes is the storage folder and no folder
  // named after the window title appears beside it.
  const QString application = QCoreApplication::applicationName();
  const QString organization = QCoreApplication::organizationName();
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(QString::fromStdString(data->filename().string()));
  auto* profile = new QWebEngineProfile(kStorageName, parent);
  QCoreApplication::setOrganizationName(organization);
  QCoreApplication::setApplicationName(application);
  profile->setPersistentStoragePath(QString::fromStdString(storage->string()));

  if (const auto cache = platform::paths::cache_folder()) {
    profile->setCachePath(QString::fromStdString((*cache / identifier.toStdString() / "webview").string()));
  }
  return profile;
}

}  // namespace ferrowhistle::shell
