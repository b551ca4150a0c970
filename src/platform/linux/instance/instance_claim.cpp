#include "platform/linux/instance/instance_claim.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

// A socket file left by a program that ended without removing it; only the user's own is removed.
bool remove_stale_socket(const fs::path& socket) {
  struct stat info {};
  if (::lstat(socket.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return false;
  return ::unlink(socket.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

std::expected<UniqueFd, std::string> listen_at_instance_socket(const fs::path& socket, int backlog) {
  // What is left at the socket's place is a dead program's socket, or something that is none of
  // the program's business (left alone: the program runs without a socket).
  if (auto taken = socket_place_taken(socket)) return std::unexpected(std::move(*taken));
  if (!remove_stale_socket(socket)) {
    return std::unexpected(std::string("The socket a stopped program left could not be replaced: ") +
                           std::strerror(errno));
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un address{};
  if (fd.get() < 0 || socket.native().size() >= sizeof address.sun_path) {
    return std::unexpected(std::string("The instance socket could not be opened: ") + std::strerror(errno));
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket.c_str(), socket.native().size());
  const mode_t previous = ::umask(0077);
  const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bind_error = errno;
  ::umask(previous);
  if (bound != 0)
    return std::unexpected(std::string("The instance socket could not be opened: ") + std::strerror(bind_error));
  if (::listen(fd.get(), backlog) != 0) {
    const int listen_error = errno;
    ::unlink(socket.c_str());
    return std::unexpected(std::string("The instance socket could not be opened: ") + std::strerror(listen_error));
  }
  return fd;
}

std::optional<TakenInstance> take_free_instance(const fs::path& socket, int backlog) {
  auto lock = open_lock_file(instance_lock_path(socket));
  if (!lock || !take_lock(lock->get())) return std::nullopt;
  auto listening = listen_at_instance_socket(socket, backlog);
  if (!listening) return TakenInstance{std::move(*lock), UniqueFd(), std::move(listening.error())};
  return TakenInstance{std::move(*lock), std::move(*listening), std::nullopt};
}

}  // namespace ferrowhistle::platform
