#pragma once
// Whether the display the window toolkit is about to open answers, asked before it opens it: the
// toolkit ends the process when there is none, and waits for ever on one that never answers. Asked
// by the program's entry before it answers a press (a start that is going to end is never told
// "Recording started."), and by the program when it starts without its entry. The display's
// libraries are loaded by name: the entry links nothing but the C and C++ libraries.
#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "platform/display_session.h"

namespace ferrowhistle::platform {

inline constexpr std::chrono::seconds kDisplayDeadline{10};

// Connects to the session's display as its environment names it (DISPLAY, WAYLAND_DISPLAY) and
// asks one question that a server answering the connection but nothing after it cannot pass,
// within the deadline; a display that never answers is left to the asking
// thread. The error is a sentence for the user, naming the display.
std::expected<void, std::string> reach_display(DisplaySession session, std::chrono::milliseconds deadline);

// The display the toolkit opens for `session` (the one QT_QPA_PLATFORM names, else the session's,
// with the X display a Wayland session also offers as its fallback), reached within the deadline;
// nothing to reach for a platform that draws without a display (offscreen). The error is the
// sentence the start ends with.
std::expected<void, std::string> reach_window_display(DisplaySession session,
                                                      std::chrono::milliseconds deadline = kDisplayDeadline);

// The display the toolkit opens for `session`; none for a platform that draws without one.
std::optional<DisplaySession> display_to_open(DisplaySession session);

// "X display :0", "Wayland display wayland-0": the display the session's environment names.
std::string display_name(DisplaySession session);

}  // namespace ferrowhistle::platform
