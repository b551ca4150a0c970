#pragma once
// Application icons on Linux: the desktop entry of the application gives its Icon=, which the
// icon theme (or the file it names) turns into a 64 x 64 PNG.
#include "platform/app_icons.h"

namespace ferrowhistle::shell {

class QtAppIcons final : public platform::AppIcons {
 public:
  std::optional<std::vector<std::uint8_t>> icon_png(std::string_view app_name) override;
};

}  // namespace ferrowhistle::shell
