/*
 * Runs one headless sway as a child process and talks to it through the swaymsg program. The
 * constructor prepares the folders and the configuration, forks, then watches the compositor's
 * folder until sway's sockets appear there, since sway picks their names itself. use() points this
 * process at those sockets, while message() passes requests to sway over the IPC one, and the two
 * focus functions are built on message(). If sway exits early or never gets ready, `socket_` stays
 * empty.
 */
#include "headless_sway.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/eventually.h"

namespace ferrowhistle::testing {
namespace {

// sway refuses to run as root; a test run as root starts it as this user.
constexpr uid_t kUnprivileged = 65534;

// Walks PATH as the shell does. With "/a:/b" the first piece ends at 2 and the next starts at 3;
// the last ends at the string's size, 5, so `start` becomes 6 and the loop stops. An empty piece
// yields a bare relative name, meaning the current folder.
std::string found_in_path(const char* program) {
  const char* path = std::getenv("PATH");
  std::string all = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= all.size();) {
    const std::size_t end = std::min(all.find(':', start), all.size());
    const std::filesystem::path candidate = std::filesystem::path(all.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Searches the tree depth first. Both conditions must hold on the same node, and nodes without a
// pid count as -1, so they match no real process. Floating windows sit in a list of their own, so
// both lists are searched.
bool focused_node_of(const nlohmann::json& node, pid_t pid) {
  if (node.value("focused", false) && node.value("pid", -1) == pid) return true;
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (!node.contains(children)) continue;
    for (const auto& child : node[children]) {
      if (focused_node_of(child, pid)) return true;
    }
  }
  return false;
}

}  // namespace

bool HeadlessSway::installed() { return !found_in_path("sway").empty(); }

HeadlessSway::HeadlessSway() {
  if (folder_.path().empty() || !installed()) return;
  const auto compositor = folder_.path() / "compositor";
  std::filesystem::create_directories(compositor);
  std::filesystem::create_directories(client_runtime());
  ::chmod(client_runtime().c_str(), 0700);
  const bool root = ::geteuid() == 0;
  // The compositor's own folder is its alone; the test's folder lets it pass.
  ::chmod(folder_.path().c_str(), 0711);
  ::chmod(compositor.c_str(), 0700);
  if (root && ::chown(compositor.c_str(), kUnprivileged, kUnprivileged) != 0) return;
  const auto config = folder_.path() / "sway.config";
  std::ofstream(config) << "xwayland disable\noutput HEADLESS-1 resolution 1024x640\n";
  ::chmod(config.c_str(), 0644);

  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    // The order is needed: once the user id is given up, the process may no longer change its
    // groups.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivileged) != 0 || ::setuid(kUnprivileged) != 0)) {
      ::_exit(126);
    }
    ::setenv("XDG_RUNTIME_DIR", compositor.c_str(), 1);
    ::setenv("HOME", compositor.c_str(), 1);
    ::setenv("WLR_BACKENDS", "headless", 1);
    ::setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
    // No graphics device on a test machine: software rendering.
    ::setenv("WLR_RENDERER", "pixman", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DISPLAY");
    // sway takes its IPC socket where this names one: an earlier sway's, once use() has run.
    ::unsetenv("SWAYSOCK");
    ::execlp("sway", "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid_ < 0) return;
  // sway makes its IPC socket after its Wayland one, once it is ready for clients.
  const auto find = [&](std::string_view prefix) {
    // With the error code, a folder that cannot be read gives an empty result instead of an
    // exception. The socket test skips the lock file beside the Wayland socket, such as
    // "wayland-1.lock", which has the same prefix.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(compositor, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix) && entry.is_socket()) return entry.path().string();
    }
    return std::string();
  };
  const bool ready = eventually(
      [&] {
        int status = 0;
        // A sway that has exited is reaped here and its pid cleared, so the wait ends early and
        // stop() does not signal a pid that is no longer its own.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          return true;
        }
        ipc_socket_ = find("sway-ipc.");
        return !ipc_socket_.empty();
      },
      std::chrono::seconds(20));
  if (ready && pid_ > 0) socket_ = find("wayland-");
}

HeadlessSway::~HeadlessSway() { stop(); }

void HeadlessSway::use() const {
  ::setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
  ::setenv("SWAYSOCK", ipc_socket_.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", client_runtime().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "wayland", 1);
  ::unsetenv("DISPLAY");
}

void HeadlessSway::stop() {
  // Clearing the pid afterwards makes another call, such as the destructor's, do nothing.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

std::optional<std::string> HeadlessSway::message(const std::string& type) const {
  if (ipc_socket_.empty()) return std::nullopt;
  // `type` goes to the shell unquoted, so it may carry further arguments with quotes of their own,
  // as sway_focus() does with "command '[pid=42] focus'". A sway that hangs is given up after ten
  // seconds, and the non-zero status then discards any partial output.
  const std::string command = "timeout 10 swaymsg -r -s '" + ipc_socket_ + "' -t " + type;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

bool sway_focuses(const HeadlessSway& sway, pid_t pid) {
  const auto tree = sway.message("get_tree");
  if (!tree) return false;
  // Parsing without exceptions turns malformed output into a discarded value, which counts as not
  // focused.
  const auto json = nlohmann::json::parse(*tree, nullptr, false);
  return !json.is_discarded() && focused_node_of(json, pid);
}

// True means swaymsg succeeded, not that the window has the focus by now; sway_focuses() answers
// that.
bool sway_focus(const HeadlessSway& sway, pid_t pid) {
  return sway.message("command '[pid=" + std::to_string(pid) + "] focus'").has_value();
}

}  // namespace ferrowhistle::testing
