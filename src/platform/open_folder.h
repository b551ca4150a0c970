#pragma once
// Showing a folder to the user in the desktop's file manager.
#include <expected>
#include <filesystem>
#include <string>

namespace ferrowhistle::platform {

class FolderOpener {
 public:
  virtual ~FolderOpener() = default;
  // Asks the desktop to show `folder` and returns once the request is under way, without waiting
  // for the file manager. The error is the system's text.
  virtual std::expected<void, std::string> open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace ferrowhistle::platform
