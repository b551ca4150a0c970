/*
 * Spawns the program with this process's environment and leaves a detached thread to collect its
 * exit status, so the caller returns at once.
 */
#include "platform/linux/detached_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace ferrowhistle::platform {

std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  // These pointers refer into the strings of owned, which must not grow once they are taken.
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failed = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (failed != 0) return std::unexpected(std::string(std::strerror(failed)));
  // Nobody waits for the program, but its exit status must still be collected.
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace ferrowhistle::platform
