#pragma once
// The user's own Downloads, Desktop, Documents and Music folders: the XDG user directories from
// user-dirs.dirs when it names them, else the folder of that English name under the home folder.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace ferrowhistle::platform::user_folders {

using std::filesystem::path;

enum class UserFolder { Downloads, Desktop, Documents, Music };

// Nothing when the home folder is unknown. The folder need not exist.
std::optional<path> user_folder(UserFolder which);

// The folders a user may save exports in: Downloads, Desktop and Documents, in that order, each
// left out when it cannot be determined.
std::vector<path> export_folders();

// The folder user-dirs.dirs content gives for one XDG key (for example "XDG_DOWNLOAD_DIR"),
// with "$HOME" expanded. Nothing when the key is missing, malformed, or names the home folder
// itself (the XDG way of switching a folder off: it must never widen to the whole home).
std::optional<path> folder_from_user_dirs(std::string_view content, std::string_view key, const path& home);

}  // namespace ferrowhistle::platform::user_folders
