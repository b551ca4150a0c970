/*
 * Tells the kind of graphical session from environment variables read through a caller's lookup,
 * and gives each kind its key and its wording for messages.
 */
#include "platform/display_session.h"

#include <string>

namespace ferrowhistle::platform {
namespace {

// A string_view must not be built from a null pointer, so an unset variable reads as empty, the
// same as one set to nothing.
std::string_view variable(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

DisplaySession detect_display_session(const EnvironmentLookup& lookup) {
  const std::string_view type = variable(lookup, "XDG_SESSION_TYPE");
  // Asked before DISPLAY: with WAYLAND_DISPLAY "wayland-0" and DISPLAY ":0" the answer is Wayland.
  if (!variable(lookup, "WAYLAND_DISPLAY").empty() || type == "wayland") return DisplaySession::Wayland;
  if (!variable(lookup, "DISPLAY").empty() || type == "x11") return DisplaySession::X11;
  return DisplaySession::None;
}

std::string_view session_key(DisplaySession session) {
  switch (session) {
    case DisplaySession::Wayland:
      return "wayland";
    case DisplaySession::X11:
      return "x11";
    case DisplaySession::None:
      break;
  }
  return "none";
}

std::string_view session_words(DisplaySession session) {
  switch (session) {
    case DisplaySession::Wayland:
      return "a Wayland session";
    case DisplaySession::X11:
      return "an X11 session";
    case DisplaySession::None:
      break;
  }
  return "no display";
}

}  // namespace ferrowhistle::platform
