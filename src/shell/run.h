#pragma once

namespace ferrowhistle::shell {

// The whole life of the process: diagnostics, the shell with its plugins, the state, the handlers,
// the application context and the event loop. Never returns.
[[noreturn]] void run(int argc, char** argv);

}  // namespace ferrowhistle::shell
