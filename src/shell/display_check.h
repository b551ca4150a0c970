#pragma once
// The display the window toolkit is about to open, asked first: without one the toolkit ends the
// process with an abort, and on one that never answers it waits for ever, before the log or the
// user hears anything.
#include <chrono>

#include "platform/display_session.h"

namespace ferrowhistle::shell {

inline constexpr std::chrono::seconds kDisplayDeadline{10};

// Returns when the toolkit draws without a display (an offscreen platform chosen for it) or the
// display answers; otherwise says why in the log and on stderr and ends the program with status 1.
void require_display(platform::DisplaySession session);

}  // namespace ferrowhistle::shell
