// A library the program must never load: put in the folder the program is started from, under the
// name of a library the program needs, it leaves a mark when the loader takes it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void leave_a_mark(void) {
  const char *mark = getenv("FW_TEST_LOADED_MARK");
  if (mark == NULL) return;
  const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}
