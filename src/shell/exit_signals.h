#pragma once
// SIGTERM and SIGINT (the session ending, Ctrl-C in a terminal) become an exit request on the GUI
// thread, so the program ends through its own exit path.
#include <functional>

namespace ferrowhistle::shell {

// Call once, on the GUI thread, after the application object exists.
void install_exit_signals(std::function<void()> on_signal);

}  // namespace ferrowhistle::shell
