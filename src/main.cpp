// Process entry.
#include "platform/linux/thread_waiting.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  ferrowhistle::platform::settle_thread_waiting(argv);
  ferrowhistle::shell::run(argc, argv);
}
