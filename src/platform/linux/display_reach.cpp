#include "platform/linux/display_reach.h"

#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include <fmt/format.h>

#include "util/answer_within.h"

namespace ferrowhistle::platform {
namespace {

std::string display_variable(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// Connects and waits for the display's first answer.
bool x11_answers() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answered;
}

bool wayland_answers() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_display_disconnect(display);
  return answered;
}

}  // namespace

std::expected<void, std::string> reach_display(DisplaySession session, std::chrono::milliseconds deadline) {
  if (session == DisplaySession::None) {
    return std::unexpected(std::string(
        "Ferrowhistle needs a desktop to show its window, and it was started without one (neither WAYLAND_DISPLAY "
        "nor DISPLAY is set)."));
  }
  const bool wayland = session == DisplaySession::Wayland;
  // A connection the compositor handed over can be taken only once, by the toolkit.
  if (wayland && std::getenv("WAYLAND_SOCKET") != nullptr) return {};
  const std::string name = wayland ? "Wayland display " + display_variable("WAYLAND_DISPLAY", "wayland-0")
                                   : "X display " + display_variable("DISPLAY", "");
  const auto answered = answer_within([wayland] { return wayland ? wayland_answers() : x11_answers(); }, deadline);
  if (!answered) {
    return std::unexpected(fmt::format("The {} did not answer within {} s, so Ferrowhistle cannot show its window.",
                                       name, std::chrono::duration_cast<std::chrono::seconds>(deadline).count()));
  }
  if (!*answered) {
    return std::unexpected(fmt::format("Ferrowhistle cannot reach the {}, so it cannot show its window.", name));
  }
  return {};
}

}  // namespace ferrowhistle::platform
