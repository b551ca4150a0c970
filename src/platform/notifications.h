#pragma once
// Notices on the desktop: a title and a line of text shown by the desktop's notification service.
#include <expected>
#include <string>

namespace ferrowhistle::platform {

struct Notice {
  std::string title;
  std::string body;
};

class Notifications {
 public:
  virtual ~Notifications() = default;
  // Hands the notice to the desktop; the sentence of the failure when no service took it.
  virtual std::expected<void, std::string> show(const Notice& notice) = 0;
};

}  // namespace ferrowhistle::platform
