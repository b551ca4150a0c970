/*
 * Looks through /proc for another process of this user that runs the given program file, and
 * returns the first one found.
 */
#include "platform/linux/instance/starting_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <system_error>

namespace ferrowhistle::platform {

std::optional<pid_t> process_running(const std::filesystem::path& program) {
  std::error_code error;
  // Resolved to its real path, because the exe links compared below hold real paths; a program
  // that does not exist matches nothing.
  const std::filesystem::path wanted = std::filesystem::canonical(program, error);
  if (error) return std::nullopt;
  const pid_t self = ::getpid();
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number, which skips entries such as "self".
    if (failed != std::errc() || end != name.data() + name.size() || pid == self) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid()) continue;
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) == wanted) return pid;
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::platform
