#pragma once
// How the process ends. The program lives in the menu bar and ends only on an exit request; a
// request with the restart code lets the shell shut down in order and start the program again.
#include <optional>

namespace ferrowhistle::shell {

inline constexpr int kRestartExitCode = 2147483647;

enum class RunEventKind {
  ExitRequested,  // someone asked the application to exit (with a code or without)
  Exit,           // the event loop has finished
};

struct RunEvent {
  RunEventKind kind;
  std::optional<int> code;
};

// Returns only when the shell should go on with an orderly shut-down (a restart); every other
// exit ends the process at once with status 0, skipping destructors.
void handle_run_event(const RunEvent& event);

}  // namespace ferrowhistle::shell
