#pragma once
#include <string>

#include "platform/open_folder.h"

namespace ferrowhistle::platform {

// Hands the folder to the desktop's opener program (xdg-open), found on PATH. The path is passed
// as the program's only argument, never through a shell.
class XdgFolderOpener final : public FolderOpener {
 public:
  explicit XdgFolderOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override;

 private:
  std::string program_;
};

}  // namespace ferrowhistle::platform
