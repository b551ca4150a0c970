#include "shell/display_check.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/log.h"
#include "platform/linux/display_reach.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::display"};

// The platform the toolkit is told to use, empty when it chooses by the session.
std::string_view chosen_platform() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string_view platform(chosen != nullptr ? chosen : "");
  return platform.substr(0, platform.find_first_of(";:"));
}

// The display the toolkit opens first: the one its platform names (none for a platform that draws
// without one, such as offscreen), else the session's.
std::optional<platform::DisplaySession> display_to_open(platform::DisplaySession session) {
  const std::string_view platform = chosen_platform();
  if (platform.empty()) return session;
  if (platform == "xcb") return platform::DisplaySession::X11;
  if (platform.starts_with("wayland")) return platform::DisplaySession::Wayland;
  return std::nullopt;
}

}  // namespace

void require_display(platform::DisplaySession session) {
  const auto display = display_to_open(session);
  if (!display) return;
  const auto reached = platform::reach_display(*display, kDisplayDeadline);
  if (reached) return;
  // Chosen by the session alone, a Wayland display that fails leaves the toolkit the X display.
  const char* x_display = std::getenv("DISPLAY");
  if (chosen_platform().empty() && session == platform::DisplaySession::Wayland && x_display != nullptr &&
      *x_display != '\0' && platform::reach_display(platform::DisplaySession::X11, kDisplayDeadline)) {
    return;
  }
  kLog.error("{}", reached.error());
  std::fprintf(stderr, "%s\n", reached.error().c_str());
  std::exit(1);
}

}  // namespace ferrowhistle::shell
