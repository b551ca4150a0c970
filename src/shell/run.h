#pragma once

#include "platform/start_arguments.h"
#include "shell/program_main.h"

namespace ferrowhistle::shell {

// The whole life of the process: diagnostics, the shell with its plugins, the state, the handlers,
// the application context and the event loop, in the place the entry took when it did (`claim`, may
// be null), the main window starting as `window` asks. Never returns.
[[noreturn]] void run(int argc, char** argv, platform::StartArguments::Window window, const EntryClaim* claim);

}  // namespace ferrowhistle::shell
