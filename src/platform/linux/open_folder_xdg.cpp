#include "platform/linux/open_folder_xdg.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace ferrowhistle::platform {

std::expected<void, std::string> XdgFolderOpener::open_folder(const std::filesystem::path& folder) {
  std::string program = program_;
  std::string argument = folder.string();
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int failed = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed != 0) return std::unexpected(std::string(std::strerror(failed)));
  // Nobody waits for the opener, but its exit status must still be collected.
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace ferrowhistle::platform
