/*
 * Turns opening a folder into one detached process start, and returns that start's result
 * unchanged.
 */
#include "platform/linux/open_folder_xdg.h"

#include "platform/linux/detached_process.h"

namespace ferrowhistle::platform {

std::expected<void, std::string> XdgFolderOpener::open_folder(const std::filesystem::path& folder) {
  return start_detached(program_, {folder.string()});
}

}  // namespace ferrowhistle::platform
