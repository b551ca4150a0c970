#pragma once
// How the process ends. The program lives in the tray and ends only on an exit request; a
// request with the restart code lets the shell shut down in order and start the program again.
#include <atomic>
#include <chrono>
#include <optional>

namespace ferrowhistle::whisper {
class GpuStartWatch;
}
namespace ferrowhistle::backup {
class KeptPreview;
}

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

// The end of the event loop, remembering an exit request with the restart code until the exit
// event after it.
class RunEnd {
 public:
  // An orderly end withdraws the GPU attempt `gpu_start` knows to be under way, and wipes the
  // backup content kept for a restore question.
  RunEnd(whisper::GpuStartWatch& gpu_start, backup::KeptPreview& kept_backup)
      : gpu_start_(gpu_start), kept_backup_(kept_backup) {}

  // An exit request returns so that the event loop can finish. The exit event after it returns
  // only for a restart (the shell relaunches the program); otherwise it ends the process with
  // status 0, skipping the remaining destructors.
  void handle(const RunEvent& event);
  // Whether the event loop is ending for a restart.
  bool restart_requested() const { return restart_requested_.load(); }

 private:
  // What an orderly end leaves behind: no running-instance marker, no sign of a GPU start that
  // crashed (the user stopped it), and nothing of a backup opened for a question (the process
  // ends without destructors).
  void tidy_up_for_exit();

  whisper::GpuStartWatch& gpu_start_;
  backup::KeptPreview& kept_backup_;
  std::atomic<bool> restart_requested_{false};
};

// Ends the process with status 0 after limit, whatever is still running then.
void end_process_after(std::chrono::milliseconds limit);

}  // namespace ferrowhistle::shell
