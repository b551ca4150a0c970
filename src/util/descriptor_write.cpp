#include "util/descriptor_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ferrowhistle::descriptor {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of nothing would loop for ever; callers report errno.
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace ferrowhistle::descriptor
