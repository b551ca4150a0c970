#pragma once
// The operating-system version text written into audit entries, e.g. "Debian GNU/Linux 12".
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

// Read once per process from /etc/os-release (or /usr/lib/os-release); "Linux unknown" when
// neither file gives a usable name.
const std::string& os_version_text();

// The text for one os-release file's content: NAME and VERSION_ID joined by a blank, else
// PRETTY_NAME, else NAME; nothing when none of them holds valid, non-blank UTF-8.
std::optional<std::string> os_version_from_release(std::string_view content);

}  // namespace ferrowhistle::platform
