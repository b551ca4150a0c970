#include "shell/program_main.h"

#include <cstdio>

#include "core/program_version.h"
#include "platform/linux/thread_waiting.h"
#include "platform/start_arguments.h"
#include "services/whisper/whisper_library.h"
#include "shell/action_hand_over.h"
#include "shell/run.h"

// The one place that acts on what the command line asks of this start.
int ferrowhistle_program_main(int argc, char** argv, const ferrowhistle::shell::EntryClaim* claim) {
  using namespace ferrowhistle;
  const platform::StartArguments asked = platform::read_start_arguments(argc, argv);
  if (asked.version) {
    std::printf("%s\n", core::version_line(core::program_version()).c_str());
    return 0;
  }
  // Before the restart that settles the thread waiting: handing an action over needs none of it.
  if (asked.action) return shell::hand_over_action(*asked.action);
  whisper::ignore_backend_path_variable();
  // The entry has set the waiting policy before loading the libraries; an executable that links
  // them starts itself again for it.
  platform::settle_thread_waiting(argv);
  shell::run(argc, argv, asked.window, claim);
}
