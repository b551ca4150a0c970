/* A library posing as a ggml back end: loading it is enough to run its code, which leaves a mark
   in the file FW_FOREIGN_BACKEND_MARK names. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void fw_foreign_backend_loaded(void) {
  const char* mark = getenv("FW_FOREIGN_BACKEND_MARK");
  if (mark == NULL) return;
  const int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) close(fd);
}
