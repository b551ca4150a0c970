// Process entry.
#include "platform/linux/thread_waiting.h"
#include "services/whisper/whisper_library.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  ferrowhistle::whisper::ignore_backend_path_variable();
  ferrowhistle::platform::settle_thread_waiting(argv);
  ferrowhistle::shell::run(argc, argv);
}
