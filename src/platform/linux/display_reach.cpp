#include "platform/linux/display_reach.h"

#include <dlfcn.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

#include "util/answer_within.h"

namespace ferrowhistle::platform {
namespace {

std::string display_variable(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// The platform the toolkit is told to use, empty when it chooses by the session.
std::string_view chosen_platform() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string_view platform(chosen != nullptr ? chosen : "");
  return platform.substr(0, platform.find_first_of(";:"));
}

// A call of a library loaded by name (and never unloaded: an asking thread left waiting on a
// silent display still runs in it); null when the library or the call is missing.
template <class Call>
Call library_call(const char* library, const char* name) {
  void* loaded = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  return loaded != nullptr ? reinterpret_cast<Call>(::dlsym(loaded, name)) : nullptr;
}

struct XcbCalls {
  decltype(&xcb_connect) connect = library_call<decltype(&xcb_connect)>("libxcb.so.1", "xcb_connect");
  decltype(&xcb_connection_has_error) has_error =
      library_call<decltype(&xcb_connection_has_error)>("libxcb.so.1", "xcb_connection_has_error");
  decltype(&xcb_get_input_focus) input_focus =
      library_call<decltype(&xcb_get_input_focus)>("libxcb.so.1", "xcb_get_input_focus");
  decltype(&xcb_get_input_focus_reply) input_focus_reply =
      library_call<decltype(&xcb_get_input_focus_reply)>("libxcb.so.1", "xcb_get_input_focus_reply");
  decltype(&xcb_disconnect) disconnect = library_call<decltype(&xcb_disconnect)>("libxcb.so.1", "xcb_disconnect");

  bool found() const { return connect && has_error && input_focus && input_focus_reply && disconnect; }
};

struct WaylandCalls {
  decltype(&wl_display_connect) connect =
      library_call<decltype(&wl_display_connect)>("libwayland-client.so.0", "wl_display_connect");
  decltype(&wl_display_roundtrip) roundtrip =
      library_call<decltype(&wl_display_roundtrip)>("libwayland-client.so.0", "wl_display_roundtrip");
  decltype(&wl_display_disconnect) disconnect =
      library_call<decltype(&wl_display_disconnect)>("libwayland-client.so.0", "wl_display_disconnect");

  bool found() const { return connect && roundtrip && disconnect; }
};

// Each loaded at its first use: a start asks one display, and loading the other's library would
// only delay its answer.
const XcbCalls& xcb_calls() {
  static const XcbCalls calls;
  return calls;
}
const WaylandCalls& wayland_calls() {
  static const WaylandCalls calls;
  return calls;
}

// Connects and asks one question that needs a reply. The connection's handshake alone is not
// enough: a server can complete it and then answer nothing, and the toolkit's first requests would
// wait on it for ever.
bool x11_answers(const XcbCalls& xcb) {
  xcb_connection_t* connection = xcb.connect(nullptr, nullptr);
  bool answered = xcb.has_error(connection) == 0;
  if (answered) {
    xcb_get_input_focus_reply_t* reply = xcb.input_focus_reply(connection, xcb.input_focus(connection), nullptr);
    answered = reply != nullptr;
    std::free(reply);
  }
  xcb.disconnect(connection);
  return answered;
}

// The round trip waits for the compositor's answer to a request, not only for the connection.
bool wayland_answers(const WaylandCalls& wayland) {
  wl_display* display = wayland.connect(nullptr);
  if (display == nullptr) return false;
  const bool answered = wayland.roundtrip(display) >= 0;
  wayland.disconnect(display);
  return answered;
}

}  // namespace

std::string display_name(DisplaySession session) {
  return session == DisplaySession::Wayland ? "Wayland display " + display_variable("WAYLAND_DISPLAY", "wayland-0")
                                            : "X display " + display_variable("DISPLAY", "");
}

std::optional<DisplaySession> display_to_open(DisplaySession session) {
  const std::string_view platform = chosen_platform();
  if (platform.empty()) return session;
  if (platform == "xcb") return DisplaySession::X11;
  if (platform.starts_with("wayland")) return DisplaySession::Wayland;
  return std::nullopt;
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
  // Without the display's own library the toolkit cannot open it either.
  if (wayland ? !wayland_calls().found() : !xcb_calls().found()) {
    return std::unexpected("Ferrowhistle cannot reach the " + name + ", so it cannot show its window.");
  }
  const auto answered = answer_within(
      [wayland] { return wayland ? wayland_answers(wayland_calls()) : x11_answers(xcb_calls()); }, deadline);
  if (!answered) {
    return std::unexpected("The " + name + " did not answer within " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(deadline).count()) +
                           " s, so Ferrowhistle cannot show its window.");
  }
  if (!*answered) return std::unexpected("Ferrowhistle cannot reach the " + name + ", so it cannot show its window.");
  return {};
}

std::expected<void, std::string> reach_window_display(DisplaySession session, std::chrono::milliseconds deadline) {
  const auto display = display_to_open(session);
  if (!display) return {};
  const auto reached = reach_display(*display, deadline);
  if (reached) return {};
  // Chosen by the session alone, a Wayland display that fails leaves the toolkit the X display.
  const char* x_display = std::getenv("DISPLAY");
  if (chosen_platform().empty() && session == DisplaySession::Wayland && x_display != nullptr && *x_display != '\0' &&
      reach_display(DisplaySession::X11, deadline)) {
    return {};
  }
  return reached;
}

}  // namespace ferrowhistle::platform
