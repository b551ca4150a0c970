#include "shell/program_main.h"

#include "core/program_version.h"
#include "platform/linux/thread_waiting.h"
#include "services/whisper/whisper_library.h"
#include "shell/run.h"

int ferrowhistle_program_main(int argc, char** argv, const ferrowhistle::shell::EntryClaim* claim) {
  // Answered by the entry already; the test build, one executable, answers here.
  ferrowhistle::core::answer_version_request(argc, argv);
  // Before the restart that settles the thread waiting: handing an action over needs none of it.
  ferrowhistle::shell::hand_over_command_line_action(argc, argv);
  ferrowhistle::whisper::ignore_backend_path_variable();
  // The entry has set the waiting policy before loading the libraries; an executable that links
  // them starts itself again for it.
  ferrowhistle::platform::settle_thread_waiting(argv);
  ferrowhistle::shell::run(argc, argv, claim);
}
