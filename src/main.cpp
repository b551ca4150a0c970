// Process entry.
#include "platform/linux/thread_waiting.h"
#include "services/whisper/whisper_library.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  // The updater's start check asks this of a new version, on a machine that may be loaded: the
  // answer needs nothing that follows.
  ferrowhistle::shell::answer_version_request(argc, argv);
  // Before the restart that settles the thread waiting: handing an action over needs none of it.
  ferrowhistle::shell::hand_over_command_line_action(argc, argv);
  ferrowhistle::whisper::ignore_backend_path_variable();
  ferrowhistle::platform::settle_thread_waiting(argv);
  ferrowhistle::shell::run(argc, argv);
}
