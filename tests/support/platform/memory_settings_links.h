#pragma once
// Settings links for tests: record what was opened, or fail with the test's sentence.
#include <mutex>
#include <optional>
#include <vector>

#include "platform/settings_links.h"

namespace ferrowhistle::platform {

class MemorySettingsLinks final : public SettingsLinks {
 public:
  std::expected<void, std::string> open(SettingsPane pane) override {
    std::lock_guard lock(mutex_);
    if (error) return std::unexpected(*error);
    opened_.push_back(pane);
    return {};
  }
  std::vector<SettingsPane> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::optional<std::string> error;

 private:
  std::mutex mutex_;
  std::vector<SettingsPane> opened_;
};

}  // namespace ferrowhistle::platform
