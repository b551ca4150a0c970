#include "shell/run_events.h"

#include <unistd.h>

#include "core/core_flags.h"
#include "core/log.h"
#include "services/shortcuts/hotkey_markers.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::run_events"};

void remove_own_marker() { hotkeys::remove_hotkey_marker(); }

[[noreturn]] void exit_now() {
  kLog.info("Clean exit: bypassing C++ destructor phase via _exit(0)");
  ::_exit(0);
}

}  // namespace

void handle_run_event(const RunEvent& event) {
  switch (event.kind) {
    case RunEventKind::ExitRequested:
      if (event.code == kRestartExitCode) {
        flags::restart_requested.store(true);
        kLog.info("Restart requested: skipping the forced exit so the shell can relaunch the program");
        return;
      }
      remove_own_marker();
      exit_now();
    case RunEventKind::Exit:
      remove_own_marker();
      if (flags::restart_requested.exchange(false)) {
        kLog.info("Restart exit: returning normally so the shell can clean up and relaunch");
        return;
      }
      exit_now();
  }
}

}  // namespace ferrowhistle::shell
