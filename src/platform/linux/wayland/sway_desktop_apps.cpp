#include "platform/linux/wayland/sway_desktop_apps.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/log.h"
#include "platform/layered_desktop_apps.h"
#include "platform/linux/atspi/atspi_desktop_apps.h"

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;

constexpr log::Logger kLog{"ferrowhistle::platform::sway"};
// The compositor answers at once; one that does not within this is taken as gone.
constexpr std::chrono::milliseconds kAnswerLimit = 500ms;
// A tree of a few thousand windows; anything longer is no answer of sway's.
constexpr std::uint32_t kLongestAnswer = 16u << 20;
constexpr std::string_view kMagic = "i3-ipc";
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetTree = 4;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits for the socket to be ready for `events` until the deadline.
bool ready(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return (p.revents & events) != 0;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool send_all(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!ready(fd, POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool receive_all(int fd, char* into, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  while (size > 0) {
    if (!ready(fd, POLLIN, deadline)) return false;
    const ssize_t n = ::recv(fd, into, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One request and its answer, on a connection of its own; nothing when sway did not answer in time.
std::optional<nlohmann::json> ask(const std::filesystem::path& path, std::uint32_t type, std::string_view payload) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (name.empty() || name.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      (errno != EINPROGRESS || !ready(socket.fd(), POLLOUT, deadline))) {
    return std::nullopt;
  }
  std::string message(kMagic);
  const auto length = static_cast<std::uint32_t>(payload.size());
  message.append(reinterpret_cast<const char*>(&length), sizeof length);
  message.append(reinterpret_cast<const char*>(&type), sizeof type);
  message.append(payload);
  if (!send_all(socket.fd(), message, deadline)) return std::nullopt;
  char header[14];
  if (!receive_all(socket.fd(), header, sizeof header, deadline) || std::string_view(header, kMagic.size()) != kMagic) {
    return std::nullopt;
  }
  std::uint32_t answer_length = 0;
  std::memcpy(&answer_length, header + kMagic.size(), sizeof answer_length);
  if (answer_length > kLongestAnswer) return std::nullopt;
  std::string answer(answer_length, '\0');
  if (!receive_all(socket.fd(), answer.data(), answer.size(), deadline)) return std::nullopt;
  auto json = nlohmann::json::parse(answer, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

// The first window of the tree (depth first, tiled then floating) that `wanted` picks.
const nlohmann::json* find_window(const nlohmann::json& node, const std::function<bool(const nlohmann::json&)>& wanted,
                                  int depth = 0) {
  if (!node.is_object() || depth > 64) return nullptr;
  if (wanted(node)) return &node;
  for (const char* children : {"nodes", "floating_nodes"}) {
    const auto at = node.find(children);
    if (at == node.end() || !at->is_array()) continue;
    for (const auto& child : *at) {
      if (const auto* found = find_window(child, wanted, depth + 1)) return found;
    }
  }
  return nullptr;
}

std::int64_t pid_of(const nlohmann::json& window) {
  const auto pid = window.find("pid");
  return pid != window.end() && pid->is_number_integer() ? pid->get<std::int64_t>() : 0;
}

// The application id of a native window, the window class of an X11 one.
std::optional<std::string> name_of(const nlohmann::json& window) {
  if (const auto id = window.find("app_id"); id != window.end() && id->is_string() && !id->get<std::string>().empty()) {
    return id->get<std::string>();
  }
  if (const auto properties = window.find("window_properties"); properties != window.end() && properties->is_object()) {
    if (const auto klass = properties->find("class"); klass != properties->end() && klass->is_string()) {
      return klass->get<std::string>();
    }
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<SwayDesktopApps> SwayDesktopApps::open(const std::filesystem::path& socket) {
  std::filesystem::path path = socket;
  if (path.empty()) {
    const char* from_session = std::getenv("SWAYSOCK");
    if (from_session == nullptr || *from_session == '\0') return nullptr;
    path = from_session;
  }
  if (!ask(path, kGetTree, "")) {
    kLog.info("sway does not answer on its socket; the program in front comes from elsewhere");
    return nullptr;
  }
  return std::unique_ptr<SwayDesktopApps>(new SwayDesktopApps(std::move(path)));
}

std::optional<RunningApp> SwayDesktopApps::frontmost() {
  const auto tree = ask(socket_, kGetTree, "");
  if (!tree) return std::nullopt;
  const auto* focused = find_window(*tree, [](const nlohmann::json& node) {
    const auto at = node.find("focused");
    return at != node.end() && at->is_boolean() && at->get<bool>() && pid_of(node) > 0;
  });
  if (focused == nullptr) return std::nullopt;
  auto name = name_of(*focused);
  if (!name) return std::nullopt;
  return RunningApp{std::move(*name), pid_of(*focused)};
}

std::optional<std::string> SwayDesktopApps::running_app_name(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  const auto tree = ask(socket_, kGetTree, "");
  if (!tree) return std::nullopt;
  const auto* window = find_window(*tree, [pid](const nlohmann::json& node) { return pid_of(node) == pid; });
  return window != nullptr ? name_of(*window) : std::nullopt;
}

void SwayDesktopApps::activate(std::int64_t pid) {
  if (pid <= 0) return;
  if (!ask(socket_, kRunCommand, "[pid=" + std::to_string(pid) + "] focus")) {
    kLog.warn("sway did not answer the request to bring pid {} to the front", pid);
  }
}

std::unique_ptr<DesktopApps> open_compositor_or_bus_apps() {
  std::unique_ptr<DesktopApps> sway = SwayDesktopApps::open();
  std::unique_ptr<DesktopApps> bus = AtspiDesktopApps::open();
  if (sway && bus) return std::make_unique<LayeredDesktopApps>(std::move(sway), std::move(bus));
  return sway ? std::move(sway) : std::move(bus);
}

}  // namespace ferrowhistle::platform
