/*
 * Finds the user's folders by combining the XDG file user-dirs.dirs with fixed English names.
 * user_folder looks up the home folder, reads the file through read_user_dirs and lets
 * folder_from_user_dirs pick out one key; without a usable entry it falls back to a name under
 * home. export_folders repeats that lookup for each folder it offers, so the file is read afresh
 * every time.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/shell_assignments.h"

namespace ferrowhistle::platform::user_folders {
namespace {

struct FolderNames {
  std::string_view xdg_key;
  std::string_view fallback;
};

FolderNames names_of(UserFolder which) {
  switch (which) {
    case UserFolder::Downloads:
      return {"XDG_DOWNLOAD_DIR", "Downloads"};
    case UserFolder::Desktop:
      return {"XDG_DESKTOP_DIR", "Desktop"};
    case UserFolder::Documents:
      return {"XDG_DOCUMENTS_DIR", "Documents"};
    case UserFolder::Music:
      return {"XDG_MUSIC_DIR", "Music"};
  }
  return {"", ""};
}

// Normal form without a trailing separator, so "/home/a/" and "/home/a" compare equal.
path normal(const path& folder) {
  path out = folder.lexically_normal();
  // "/home/a/" has an empty filename, so its parent "/home/a" is taken; the root "/" has no
  // relative part and stays as it is.
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

std::optional<std::string> read_user_dirs(const path& home) {
  path config;
  const char* xdg_config = std::getenv("XDG_CONFIG_HOME");
  // An unset, empty or relative XDG_CONFIG_HOME counts as not given.
  if (xdg_config != nullptr && *xdg_config != '\0' && path(xdg_config).is_absolute()) {
    config = path(xdg_config);
  } else {
    config = home / ".config";
  }
  return read_text_file(config / "user-dirs.dirs");
}

}  // namespace

std::optional<path> folder_from_user_dirs(std::string_view content, std::string_view key, const path& home) {
  std::optional<path> found;
  for (const auto& assignment : shell_assignments(content)) {
    if (assignment.name != key) continue;
    // The file's own format: "$HOME/Name" or an absolute path, always in double quotes.
    const std::string_view value = assignment.value;
    // The size test comes first because a lone quote would pass as both front and back.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    const std::string expanded = unquote_shell_value(value);
    path folder;
    if (expanded.starts_with("$HOME")) {
      const std::string rest = expanded.substr(5);
      // Turns away names that merely begin alike: "$HOMEWORK" leaves "WORK", which has no leading
      // slash.
      if (!rest.empty() && rest.front() != '/') continue;
      // For "$HOME/Music" the rest is "/Music"; joining that absolute path directly would discard
      // home, so its root is stripped first.
      folder = home / path(rest).relative_path();
    } else if (!expanded.empty() && expanded.front() == '/') {
      folder = path(expanded);
    } else {
      continue;
    }
    found = normal(folder);  // the last assignment wins, as when the shell sources the file
  }
  // Tested after the loop, so a last assignment naming home or the root also cancels an earlier
  // usable one.
  if (found && (*found == normal(home) || found->relative_path().empty())) return std::nullopt;
  return found;
}

std::optional<path> user_folder(UserFolder which) {
  const auto home = paths::home_folder();
  if (!home) return std::nullopt;
  const FolderNames names = names_of(which);
  if (const auto content = read_user_dirs(*home)) {
    if (auto folder = folder_from_user_dirs(*content, names.xdg_key, *home)) return folder;
  }
  return *home / std::string(names.fallback);
}

std::vector<path> export_folders() {
  std::vector<path> folders;
  for (UserFolder which : {UserFolder::Downloads, UserFolder::Desktop, UserFolder::Documents}) {
    if (auto folder = user_folder(which)) folders.push_back(std::move(*folder));
  }
  return folders;
}

}  // namespace ferrowhistle::platform::user_folders
