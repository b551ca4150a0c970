#pragma once
// Whether the display the session names answers, asked before the toolkit opens it: the toolkit
// ends the process when there is none, and waits for ever on one that never answers.
#include <chrono>
#include <expected>
#include <string>

#include "platform/display_session.h"

namespace ferrowhistle::platform {

// Connects to the session's display as its environment names it (DISPLAY, WAYLAND_DISPLAY) and
// asks one question, within the deadline; a display that never answers is left to the asking
// thread. The error is a sentence for the user, naming the display.
std::expected<void, std::string> reach_display(DisplaySession session, std::chrono::milliseconds deadline);

}  // namespace ferrowhistle::platform
