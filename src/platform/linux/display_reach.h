#pragma once
// Whether the display the session names answers, asked before the toolkit opens it: the toolkit
// ends the process when there is none, and waits for ever on one that never answers.
#include <chrono>
#include <expected>
#include <string>

#include "platform/display_session.h"

namespace ferrowhistle::platform {

// Connects to the session's display as its environment names it (DISPLAY, WAYLAND_DISPLAY) and
// asks one question that a server answering the connection but nothing after it cannot pass,
// within the deadline; a display that never answers is left to the asking
// thread. The error is a sentence for the user, naming the display.
std::expected<void, std::string> reach_display(DisplaySession session, std::chrono::milliseconds deadline);

// "X display :0", "Wayland display wayland-0": the display the session's environment names.
std::string display_name(DisplaySession session);

}  // namespace ferrowhistle::platform
