#pragma once
// A folder opener that records the folders it was asked to show, for tests.
#include <mutex>
#include <optional>
#include <vector>

#include "platform/open_folder.h"

namespace ferrowhistle::platform {

class MemoryFolderOpener final : public FolderOpener {
 public:
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override;

  std::vector<std::filesystem::path> opened() const;
  // While set, every request fails with this text and nothing is recorded.
  void set_failure(std::optional<std::string> text);

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> opened_;
  std::optional<std::string> failure_;
};

}  // namespace ferrowhistle::platform
