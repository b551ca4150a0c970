#pragma once

#include "shell/program_main.h"

namespace ferrowhistle::shell {

// With "--toggle-recording" or "--quick-recall" among the arguments: hands the action to the
// running program and ends the process. Otherwise returns at once, having loaded nothing.
void hand_over_command_line_action(int argc, char** argv);

// The whole life of the process: diagnostics, the shell with its plugins, the state, the handlers,
// the application context and the event loop, in the place the entry took when it did (`claim`, may
// be null). Never returns.
[[noreturn]] void run(int argc, char** argv, const EntryClaim* claim);

}  // namespace ferrowhistle::shell
