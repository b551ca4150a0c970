/*
 * Makes folders and files that only their owner can open, narrowing those that exist with wider
 * modes. Failures come back as the system's text for errno.
 */
#include "services/database/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ferrowhistle::database {
namespace {

std::unexpected<std::string> system_error(int code) { return std::unexpected(std::string(std::strerror(code))); }

constexpr mode_t kGroupOther = S_IRWXG | S_IRWXO;

}  // namespace

std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  // For /a/b this tries /, /a and /a/b in turn. A folder that appears between stat and mkdir gives
  // EEXIST, which is no failure.
  for (const auto& part : folder) {
    prefix /= part;
    struct stat existing {};
    if (::stat(prefix.c_str(), &existing) == 0) continue;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return system_error(errno);
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return system_error(errno);
  if (!S_ISDIR(info.st_mode)) return system_error(ENOTDIR);
  // Only the last folder is narrowed, never its parents, and only when this user owns it.
  if ((info.st_mode & kGroupOther) != 0 && info.st_uid == ::geteuid()) {
    if (::chmod(folder.c_str(), 0700) != 0) return system_error(errno);
  }
  return {};
}

std::expected<void, std::string> prepare_private_file(const std::filesystem::path& file) {
  // Without O_TRUNC an existing file keeps its contents; O_NOFOLLOW refuses a symbolic link as the
  // last part.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return system_error(errno);
  struct stat info {};
  int result = ::fstat(fd, &info);
  if (result == 0 && S_ISREG(info.st_mode) && (info.st_mode & (kGroupOther | S_IXUSR)) != 0) {
    result = ::fchmod(fd, 0600);
  }
  // Saved first because close may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (result != 0) return system_error(error);
  return {};
}

}  // namespace ferrowhistle::database
