/*
 * Appends each requested folder to a list that opened() returns as a copy, so a test can go
 * through it while other threads ask for more folders.
 */
#include "support/platform/memory_open_folder.h"

namespace ferrowhistle::platform {

std::expected<void, std::string> MemoryFolderOpener::open_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  opened_.push_back(folder);
  return {};
}

std::vector<std::filesystem::path> MemoryFolderOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void MemoryFolderOpener::set_failure(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

}  // namespace ferrowhistle::platform
