#include "platform/linux/instance/starting_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace ferrowhistle::platform {
namespace {

// The variables that place the program's lock and socket (its data folder).
constexpr std::array<std::string_view, 2> kPlacingVariables{"HOME", "XDG_DATA_HOME"};

// A start's environment is a few KiB; HOME past this much is not looked for.
constexpr std::size_t kMaxEnvironment = 256 << 10;

std::string own_value(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

// Whether the process was started with this one's values of the placing variables. Unreadable (a
// program past its start no longer lets others read it) counts as not: this client then starts a
// program itself, which finds the lock taken if one was on its way and hands the action over.
bool places_lock_as_this_one(const std::filesystem::path& process) {
  std::ifstream file(process / "environ", std::ios::binary);
  if (!file) return false;
  std::string environment(kMaxEnvironment, '\0');
  file.read(environment.data(), static_cast<std::streamsize>(environment.size()));
  environment.resize(static_cast<std::size_t>(file.gcount()));
  if (environment.empty()) return false;
  std::array<std::string, kPlacingVariables.size()> found{};
  for (std::size_t start = 0; start < environment.size();) {
    std::size_t end = environment.find('\0', start);
    if (end == std::string::npos) end = environment.size();
    const std::string_view entry(environment.data() + start, end - start);
    for (std::size_t i = 0; i < kPlacingVariables.size(); ++i) {
      const std::string_view name = kPlacingVariables[i];
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
        found[i] = entry.substr(name.size() + 1);
      }
    }
    start = end + 1;
  }
  for (std::size_t i = 0; i < kPlacingVariables.size(); ++i) {
    if (found[i] != own_value(kPlacingVariables[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<pid_t> process_running(const std::filesystem::path& program) {
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::canonical(program, error);
  if (error) return std::nullopt;
  const pid_t self = ::getpid();
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (failed != std::errc() || end != name.data() + name.size() || pid == self) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid()) continue;
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) != wanted) continue;
    if (places_lock_as_this_one(entry.path())) return pid;
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::platform
