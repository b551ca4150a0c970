/*
 * Carries out one request to sway: connect, send a framed message, read the framed answer and
 * parse it as JSON. The socket does not block, so every wait goes through ready(), and all steps
 * share one deadline. Any failure along the way gives an empty result without saying which step it
 * was, and the connection is closed after each request.
 */
#include "platform/linux/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;

// The compositor answers at once; one that does not within this is taken as gone.
constexpr std::chrono::milliseconds kAnswerLimit = 500ms;
// A tree of a few thousand windows; anything longer is no answer of sway's.
constexpr std::uint32_t kLongestAnswer = 16u << 20;
constexpr std::string_view kMagic = "i3-ipc";

// Owns the descriptor, so that every early return in sway_request closes it. Copying is deleted
// because two owners would close the same number twice.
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
    // Worked out anew in each round, so an interrupted poll does not extend the wait. The cast
    // cuts down to whole milliseconds: with 0.7 ms left it gives 0, and the wait ends.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    // poll also reports hang-ups and errors that were not asked for; those alone do not count as
    // ready.
    if (n > 0) return (p.revents & events) != 0;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool send_all(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!ready(fd, POLLOUT, deadline)) return false;
    // Without MSG_NOSIGNAL, writing to a socket that sway has closed would raise SIGPIPE and by
    // default end the program. A send may take only part of the bytes; the loop goes on with the
    // rest.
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
    // 0 means the other side closed before all the expected bytes came, so a partial answer is
    // never passed on.
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<nlohmann::json> sway_request(const std::filesystem::path& path, SwayMessage message_type,
                                           std::string_view payload) {
  const auto type = static_cast<std::uint32_t>(message_type);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  // The name must fit with its terminator: sun_path has 108 bytes on Linux, so 107 characters are
  // the longest that pass.
  if (name.empty() || name.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0) return std::nullopt;
  // Set once for connecting, sending and receiving together: if the first steps take 200 ms, 300
  // ms are left for the answer.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      (errno != EINPROGRESS || !ready(socket.fd(), POLLOUT, deadline))) {
    return std::nullopt;
  }
  // The frame is the magic, the payload's length and the type, both numbers as 32 bits in the
  // machine's own byte order, then the payload. A 16-byte command makes a message of 6 + 4 + 4 +
  // 16 = 30 bytes.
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
  // Tested before the string is allocated, as a 32-bit length could otherwise ask for nearly 4
  // GiB.
  if (answer_length > kLongestAnswer) return std::nullopt;
  std::string answer(answer_length, '\0');
  if (!receive_all(socket.fd(), answer.data(), answer.size(), deadline)) return std::nullopt;
  // With exceptions turned off, text that is not JSON, an empty answer included, comes back as a
  // discarded value.
  auto json = nlohmann::json::parse(answer, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

std::filesystem::path sway_socket_of_session() {
  const char* from_session = std::getenv("SWAYSOCK");
  // An unset variable gives an empty path, which SwayDesktopApps::open takes to mean that there is
  // no sway.
  return from_session != nullptr ? std::filesystem::path(from_session) : std::filesystem::path();
}

}  // namespace ferrowhistle::platform
