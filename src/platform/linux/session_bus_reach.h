#pragma once
// The desktop's session bus, asked once at start within a deadline. The desktop's facilities reach
// it as they open (the accessibility bus, the portal, notifications, the secret service, the
// toolkit's own), each waiting for it; a bus that takes connections and never answers would hold
// the start for ever.
#include <chrono>
#include <optional>
#include <string>

namespace ferrowhistle::platform {

// Connects to the session bus and asks it for a name, within the deadline (a bus that never
// answers is left to the asking thread). The sentence for the log when it did not answer; nothing
// when it answered, or when there is no bus (every facility then finds none at once).
std::optional<std::string> silent_session_bus(std::chrono::milliseconds deadline);

// Points this process's session bus at an address no library uses, so that every facility finds
// no bus at once and goes its way without one. Call before other threads read the environment.
void go_without_session_bus();

}  // namespace ferrowhistle::platform
