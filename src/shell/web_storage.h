#pragma once
// The one folder where the webview keeps the pages' persistent storage (local storage, the
// pages' settings): "webview" inside the application-data folder, owner-only.
#include <QString>

#include <filesystem>
#include <optional>

class QObject;
class QWebEngineProfile;

namespace ferrowhistle::shell {

// The storage folder inside app_data, created owner-only (0700) and narrowed when wider; nothing
// when it cannot be made.
std::optional<std::filesystem::path> prepare_web_storage_folder(const std::filesystem::path& app_data);

// Removes folder and then each of its parents while they are empty, stopping below stop. A named
// profile makes a folder under the application's default data location before its storage path
// can be set; this takes that empty folder away again.
void remove_empty_folders(const std::filesystem::path& folder, const std::filesystem::path& stop);

// The pages' profile: persistent storage in the application-data folder's storage folder, the
// cache in the cache folder; without a home folder, a profile that keeps nothing.
QWebEngineProfile* make_web_profile(const QString& identifier, QObject* parent);

}  // namespace ferrowhistle::shell
