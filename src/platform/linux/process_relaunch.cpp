#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/linux/process_relaunch.h"

extern char** environ;

namespace ferrowhistle::platform {

namespace {

struct StartedAs {
  std::filesystem::path path;
  std::error_code error;
};

// Read before main: once an update has exchanged the program's folder, /proc/self/exe names the
// old program's new place, while the path this process was started from names the new program.
const StartedAs kStartedAs = [] {
  StartedAs started;
  started.path = std::filesystem::read_symlink("/proc/self/exe", started.error);
  return started;
}();

}  // namespace

std::expected<std::filesystem::path, std::string> ProcSelfLauncher::current_executable() const {
  if (kStartedAs.error) return std::unexpected(kStartedAs.error.message());
  return kStartedAs.path;
}

std::expected<void, std::string> ProcSelfLauncher::relaunch(const std::filesystem::path& executable) const {
  // The same arguments as this process: NUL-separated in /proc/self/cmdline.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (arguments.empty()) arguments.push_back(executable.string());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed != 0) return std::unexpected(std::string(std::strerror(failed)));
  return {};
}

}  // namespace ferrowhistle::platform
