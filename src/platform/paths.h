#pragma once
// Where the program keeps its files. The desktop's folder conventions map onto the XDG folders:
// application support -> $XDG_DATA_HOME, logs -> $XDG_STATE_HOME/ferrowhistle/logs,
// caches -> $XDG_CACHE_HOME. Every function gives nothing when there is no home folder.
#include <filesystem>
#include <optional>

namespace ferrowhistle::platform::paths {

using std::filesystem::path;

// HOME when set and not empty, else the user database's entry of the current user.
std::optional<path> home_folder();
// $XDG_DATA_HOME, else ~/.local/share.
std::optional<path> application_support_folder();
// The application-support folder of this build's application id.
std::optional<path> app_data_folder();
std::optional<path> log_folder();
std::optional<path> log_file();
std::optional<path> cache_folder();
// Shared by every installed edition.
std::optional<path> shared_hotkeys_folder();

}  // namespace ferrowhistle::platform::paths
