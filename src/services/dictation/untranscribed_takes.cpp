/*
 * Finds or creates the folder for untranscribed takes and resets its permissions on each
 * successful call. The version without arguments supplies the application data folder to the one
 * that does the work, which stops at the first step that fails.
 */
#include "services/dictation/untranscribed_takes.h"

#include <fmt/format.h>

#include <system_error>

#include "platform/paths.h"

namespace ferrowhistle::dictation {

std::expected<std::filesystem::path, std::string> untranscribed_takes_dir() {
  return untranscribed_takes_dir_in(platform::paths::app_data_folder());
}

std::expected<std::filesystem::path, std::string> untranscribed_takes_dir_in(
    const std::optional<std::filesystem::path>& app_data_folder) {
  namespace fs = std::filesystem;
  if (!app_data_folder) {
    return std::unexpected(fmt::format("no folder to keep the recording in: {}", "the home folder is unknown"));
  }
  const fs::path folder = *app_data_folder / std::string(kUntranscribedTakesFolderName);
  std::error_code error;
  // Created with the default mode under the user's mask, then narrowed even if it already existed.
  fs::create_directories(folder, error);
  // A folder that already exists sets no error, so an old folder also reaches the permission step
  // below.
  if (error) return std::unexpected(fmt::format("could not create {}: {}", folder.string(), error.message()));
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) return std::unexpected(fmt::format("could not make {} private: {}", folder.string(), error.message()));
  return folder;
}

}  // namespace ferrowhistle::dictation
