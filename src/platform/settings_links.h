#pragma once
// Opening the desktop's settings where the user grants this program what it needs.
#include <expected>
#include <string>

namespace ferrowhistle::platform {

enum class SettingsPane { Accessibility, Microphone };

class SettingsLinks {
 public:
  virtual ~SettingsLinks() = default;
  // Starts the settings application without waiting for it; the error is a sentence for the user.
  virtual std::expected<void, std::string> open(SettingsPane pane) = 0;
};

}  // namespace ferrowhistle::platform
