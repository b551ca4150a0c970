#pragma once
// Which kind of graphical session the program runs in. X11 lets any program grab keys, post keys
// and watch typing; a Wayland session allows none of these to a program, only what the desktop
// offers through its portals; without a display there is nothing to type into.
#include <functional>
#include <string_view>

namespace ferrowhistle::platform {

enum class DisplaySession { Wayland, X11, None };

using EnvironmentLookup = std::function<const char*(const char* name)>;

// From XDG_SESSION_TYPE, WAYLAND_DISPLAY and DISPLAY: a Wayland display (or a session that says it
// is one) wins over the X11 display a Wayland session also offers to older programs.
DisplaySession detect_display_session(const EnvironmentLookup& lookup);

// "wayland", "x11", "none": the value the pages get.
std::string_view session_key(DisplaySession session);
// "a Wayland session", "an X11 session", "no display": for messages.
std::string_view session_words(DisplaySession session);

}  // namespace ferrowhistle::platform
