#pragma once
// Application icons as PNG data URLs, looked up once per name for the life of the process. The
// lookup runs on the shell's main thread; the caller (a blocking-pool thread) waits at most 3 s.
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/guarded.h"

namespace ferrowhistle::platform {
class Shell;
class AppIcons;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::ui {

inline constexpr std::size_t kMaxAppNameBytes = 200;
inline constexpr std::chrono::milliseconds kAppIconWait{3000};
inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

// Trimmed name -> data URL, or nothing when the name has no icon (not found, no icon, timed out).
using AppIconCache = Guarded<std::map<std::string, std::optional<std::string>, std::less<>>>;

// "data:image/png;base64," and the bytes in standard Base64.
std::string png_data_url(const std::vector<std::uint8_t>& png);

// The icon of the application, nothing when it has none, or the shell's text when it refused to
// run the lookup (not cached). An empty name or one over 200 bytes (after trimming) has no icon.
std::expected<std::optional<std::string>, std::string> app_icon_data_url(platform::Shell& shell,
                                                                         platform::AppIcons* icons,
                                                                         std::string_view name, AppIconCache& cache,
                                                                         std::chrono::milliseconds wait = kAppIconWait);

}  // namespace ferrowhistle::ui
