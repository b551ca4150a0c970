#pragma once
// Notices kept in memory for tests, with a switch that makes the desktop refuse them.
#include <mutex>
#include <optional>
#include <vector>

#include "platform/notifications.h"

namespace ferrowhistle::platform {

class MemoryNotifications final : public Notifications {
 public:
  std::expected<void, std::string> show(const Notice& notice) override;

  std::vector<Notice> shown();
  // Every later notice fails with `error`; nullopt makes them work again.
  void fail_with(std::optional<std::string> error);

 private:
  std::mutex mutex_;
  std::vector<Notice> shown_;
  std::optional<std::string> failure_;
};

}  // namespace ferrowhistle::platform
