/* Preloaded into the program's entry: holds it before its main runs (and so before it takes the
   running program's lock), until the file the test names exists, as a busy machine holds a program
   the desktop started at login. */
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

__attribute__((constructor)) static void hold_the_start(void) {
  const char* until = getenv("FW_TEST_START_HELD_UNTIL");
  const struct timespec pause = {0, 10 * 1000 * 1000};
  while (until != NULL && access(until, F_OK) != 0) nanosleep(&pause, NULL);
}
