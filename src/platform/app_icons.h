#pragma once
// Application icons by the name the desktop shows for a running application.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ferrowhistle::platform {

inline constexpr int kAppIconPixels = 64;

class AppIcons {
 public:
  virtual ~AppIcons() = default;
  // The application's icon as a 64 x 64 PNG, or nothing when the application or its icon is not
  // found. Runs on the shell's main thread.
  virtual std::optional<std::vector<std::uint8_t>> icon_png(std::string_view app_name) = 0;
};

}  // namespace ferrowhistle::platform
