/*
 * Ends the process in order, or lets it return for a restart. A plain exit tidies up twice, at the
 * request and again at the exit event, so each tidying step must bear repeating.
 */
#include "shell/run_events.h"

#include <unistd.h>

#include <thread>

#include "core/log.h"
#include "services/backup/kept_preview.h"
#include "services/shortcuts/hotkey_markers.h"
#include "services/whisper/gpu_probe.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::run_events"};

// _exit runs no atexit handlers and flushes no stdio buffers, so anything worth keeping must be
// written before this call.
[[noreturn]] void exit_now() {
  kLog.info("Clean exit: bypassing C++ destructor phase via _exit(0)");
  ::_exit(0);
}

}  // namespace

void RunEnd::tidy_up_for_exit() {
  hotkeys::remove_hotkey_marker();
  gpu_start_.withdraw_unfinished();
  kept_backup_.discard();
}

void RunEnd::handle(const RunEvent& event) {
  switch (event.kind) {
    case RunEventKind::ExitRequested:
      if (event.code == kRestartExitCode) {
        restart_requested_.store(true);
        kLog.info("Restart requested: skipping the forced exit so the shell can relaunch the program");
        return;
      }
      // The event loop ends next; the shell then shuts the web engine down and comes back here.
      tidy_up_for_exit();
      return;
    case RunEventKind::Exit:
      // A restart request returned without tidying, so its tidying happens here.
      tidy_up_for_exit();
      // Reading the flag also clears it: a second exit event would end the process.
      if (restart_requested_.exchange(false)) {
        kLog.info("Restart exit: returning normally so the shell can clean up and relaunch");
        return;
      }
      exit_now();
  }
}

void end_process_after(std::chrono::milliseconds limit) {
  // Detached because nobody waits for it; an earlier end of the process takes the sleeping thread
  // with it.
  std::thread([limit] {
    std::this_thread::sleep_for(limit);
    kLog.warn("The orderly shut-down took longer than {} ms; ending now", limit.count());
    exit_now();
  }).detach();
}

}  // namespace ferrowhistle::shell
