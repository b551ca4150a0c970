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

// Connects and asks one question that needs a reply. The connection's handshake alone is not
// enough: a server can complete it and then answer nothing, and the toolkit's first requests would
// wait on it for ever.
bool x11_answers() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  bool answered = xcb_connection_has_error(connection) == 0;
  if (answered) {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    answered = reply != nullptr;
    std::free(reply);
  }
  xcb_disconnect(connection);
  return answered;
}

// The round trip waits for the compositor's answer to a request, not only for the connection.
bool wayland_answers() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_display_disconnect(display);
  return answered;
}

}  // namespace

std::string display_name(DisplaySession session) {
  return session == DisplaySession::Wayland ? "Wayland display " + display_variable("WAYLAND_DISPLAY", "wayland-0")
                                            : "X display " + display_variable("DISPLAY", "");
}

std::expected<void, std::string> reach_display(DisplaySession session, std::chrono::milliseconds deadline) {
  if (session == DisplaySession::None) {
    return std::unexpected(std::string(
        "Ferrowhistle needs a desktop to show its window, and it was started without one (neither WAYLAND_DISPLAY "
        "nor DISPLAY is set)."));
  }
  const bool wayland = session == DisplaySession::Wayland;
  // A connection the compositor handed over can be taken only once, by the toolkit.
  if (wayland && std::getenv("WAYLAND_SOCKET") != nullptr) return {};
  const std::string name = display_name(session);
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
