#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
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

// Read before main too: a session bus that did not answer at this start is given up for this run
// only (see session_bus_reach.h), and the program started in its place asks it again.
constexpr std::string_view kSessionBusVariable = "DBUS_SESSION_BUS_ADDRESS=";
const std::optional<std::string> kSessionBusAsStarted = []() -> std::optional<std::string> {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr) return std::nullopt;
  return std::string(kSessionBusVariable) + address;
}();

std::vector<std::string> environment_as_started() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with(kSessionBusVariable)) environment.emplace_back(*entry);
  }
  if (kSessionBusAsStarted) environment.push_back(*kSessionBusAsStarted);
  return environment;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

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
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<std::string> environment = environment_as_started();
  std::vector<char*> envp = pointers_to(environment);
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (failed != 0) return std::unexpected(std::string(std::strerror(failed)));
  return {};
}

}  // namespace ferrowhistle::platform
