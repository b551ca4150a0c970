#pragma once

namespace ferrowhistle::shell {

// With "--version" as the only argument: prints the version line and ends the process. Otherwise
// returns at once.
void answer_version_request(int argc, char** argv);

// With "--toggle-recording" or "--quick-recall" among the arguments: hands the action to the
// running program and ends the process. Otherwise returns at once, having loaded nothing.
void hand_over_command_line_action(int argc, char** argv);

// The whole life of the process: diagnostics, the shell with its plugins, the state, the handlers,
// the application context and the event loop. Never returns.
[[noreturn]] void run(int argc, char** argv);

}  // namespace ferrowhistle::shell
