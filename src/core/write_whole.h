#pragma once
// Writes every byte to a file descriptor, again after a signal cuts a write short.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace ferrowhistle::log {

// False once a write fails or takes nothing (a full disk, a closed pipe): what is left is dropped.
inline bool write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace ferrowhistle::log
