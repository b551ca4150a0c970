/*
 * Opens a path without waiting, checks through the open descriptor that it is a regular file, and
 * hands it out in a move-only owner that closes it. A descriptor of -1 marks an owner with nothing
 * to close, which is how moves and release() keep two objects from closing the same file.
 * read_up_to reads through that descriptor and so moves its file position.
 */
#include "util/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ferrowhistle::regular_file {

std::string OpenFailure::text() const {
  if (refusal == OpenRefusal::NotRegular) return "not a regular file";
  return std::strerror(error);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    // The file held until now is closed before the new one replaces it; without the self-check
    // above, a self-move would close the descriptor it keeps.
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    size_ = other.size_;
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::string ReadableFile::descriptor_path() const { return "/proc/self/fd/" + std::to_string(descriptor_); }

int ReadableFile::release() { return std::exchange(descriptor_, -1); }

std::expected<ReadableFile, OpenFailure> open_regular_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK opening a pipe waits for a writer that never comes.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    const int error = errno;
    return std::unexpected(OpenFailure{error == ENOENT ? OpenRefusal::Missing : OpenRefusal::Unreadable, error});
  }
  // Owned from here on, so that each early return below closes the descriptor. The size is filled
  // in at the end, once fstat has given it.
  ReadableFile file(descriptor, 0);
  struct stat info {};
  // Asked of the descriptor, not the path, so the answer is about the file that was opened even if
  // the name now leads elsewhere.
  if (::fstat(descriptor, &info) != 0) return std::unexpected(OpenFailure{OpenRefusal::Unreadable, errno});
  if (!S_ISREG(info.st_mode)) return std::unexpected(OpenFailure{OpenRefusal::NotRegular, 0});
  // Reads of a regular file never wait; blocking mode only keeps libraries' reads plain.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  return ReadableFile(file.release(), static_cast<std::uint64_t>(info.st_size));
}

std::expected<std::string, int> read_up_to(const ReadableFile& file, std::uint64_t limit) {
  std::string bytes;
  std::size_t filled = 0;
  const std::uint64_t wanted = limit + 1;
  // Grown as the file delivers, so a small file under a large limit costs little.
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, file.size() + 1)));
  while (filled < wanted) {
    // The first buffer has one byte more than the size at opening: a 10-byte file gets 11, and the
    // spare byte lets the next read report the end without growing. If the file grew, 11 becomes
    // 22, then 44, up to limit + 1.
    if (filled == bytes.size()) bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, filled * 2)));
    const ssize_t got = ::read(file.descriptor(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      // A signal came before any byte was read, so the same read is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace ferrowhistle::regular_file
