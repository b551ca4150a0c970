#pragma once
// The one folder where the webview keeps the pages' persistent storage (local storage, the
// pages' settings): "QtWebEngine/webview" inside the application-data folder, owner-only.
#include <QString>

#include <filesystem>
#include <optional>

class QObject;
class QWebEngineProfile;

namespace ferrowhistle::shell {

// The storage folder inside app_data, created owner-only (0700, its parent too) and narrowed
// when wider; nothing when it cannot be made.
std::optional<std::filesystem::path> prepare_web_storage_folder(const std::filesystem::path& app_data);

// The pages' profile: persistent storage in the storage folder, the cache in the cache folder;
// without a home folder, a profile that keeps nothing.
QWebEngineProfile* make_web_profile(const QString& identifier, QObject* parent);

}  // namespace ferrowhistle::shell
