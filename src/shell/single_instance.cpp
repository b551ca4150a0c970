#include "shell/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "core/log.h"

namespace ferrowhistle::shell {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger kLog{"ferrowhistle::shell::single_instance"};
constexpr std::string_view kShowRequest = "show\n";
constexpr std::string_view kShownAnswer = "shown\n";
// A running program answers from its event loop, which may still be starting.
constexpr int kAnswerWaitMs = 15'000;
constexpr int kRequestWaitMs = 1'000;

// A folder of the user's own that no one else may write to.
bool private_folder(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool fits_socket_address(const fs::path& path) { return path.native().size() < sizeof(sockaddr_un{}.sun_path); }

sockaddr_un address_of(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  return address;
}

// The user the process at the other end of a connected socket runs as.
std::optional<uid_t> peer_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

bool wait_readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// One short line from a connected socket, or nothing when none came in time.
std::optional<std::string> read_line(int fd, int timeout_ms) {
  std::string line;
  char buffer[64];
  while (line.size() < 64 && line.find('\n') == std::string::npos) {
    if (!wait_readable(fd, timeout_ms)) return std::nullopt;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line;
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Binds and listens on the socket, owner-only; the listening descriptor, or nothing.
std::optional<int> listen_at(const fs::path& socket, int& bind_error) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return std::nullopt;
  const sockaddr_un address = address_of(socket);
  // No other thread exists yet: the narrower mask applies to this socket file alone.
  const mode_t previous = ::umask(0077);
  const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  bind_error = errno;
  ::umask(previous);
  if (bound != 0 || ::listen(fd.get(), 8) != 0) return std::nullopt;
  return fd.release();
}

enum class Asked { Shown, NoAnswer, Ending, NotOurs, NobodyThere };

Asked ask_to_show(const fs::path& socket) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Asked::NobodyThere;
  const sockaddr_un address = address_of(socket);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Asked::NobodyThere;
  }
  if (peer_user(fd.get()) != ::getuid()) return Asked::NotOurs;
  // A program that is ending (a restart starts the next one just before) closes without answering.
  if (!send_all(fd.get(), kShowRequest)) return Asked::Ending;
  const auto answer = read_line(fd.get(), kAnswerWaitMs);
  if (!answer) return wait_readable(fd.get(), 0) ? Asked::Ending : Asked::NoAnswer;
  return answer == kShownAnswer ? Asked::Shown : Asked::NoAnswer;
}

// A socket file left by a program that ended without removing it; only the user's own is removed.
bool remove_stale_socket(const fs::path& socket) {
  struct stat info {};
  if (::lstat(socket.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return false;
  return ::unlink(socket.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

std::optional<fs::path> instance_socket_path(std::string_view identifier,
                                             const std::optional<fs::path>& app_data_folder) {
  const std::string name = std::string(identifier) + ".instance";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    const fs::path folder(runtime);
    if (private_folder(folder) && fits_socket_address(folder / name)) return folder / name;
  }
  if (app_data_folder) {
    std::error_code error;
    fs::create_directories(*app_data_folder, error);
    if (private_folder(*app_data_folder) && fits_socket_address(*app_data_folder / name)) {
      return *app_data_folder / name;
    }
  }
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error) / ("ferrowhistle-" + std::to_string(::getuid()));
  if (error) return std::nullopt;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!private_folder(folder) || !fits_socket_address(folder / name)) return std::nullopt;
  return folder / name;
}

std::expected<InstanceClaim, std::string> claim_instance(const fs::path& socket) {
  // Two launches at once: the one that binds second asks the first.
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (ask_to_show(socket)) {
      case Asked::Shown:
        return OtherInstanceShown{};
      case Asked::NoAnswer:
        return std::unexpected(std::string("Ferrowhistle is already running but did not answer."));
      case Asked::NotOurs:
        return FirstInstance{};
      case Asked::Ending:
        // Gone in a moment; its socket is then refused and taken over.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      case Asked::NobodyThere:
        break;
    }
    if (!remove_stale_socket(socket)) return FirstInstance{};
    int bind_error = 0;
    if (const auto fd = listen_at(socket, bind_error)) {
      return FirstInstance{std::make_unique<InstanceListener>(*fd, socket)};
    }
    if (bind_error != EADDRINUSE) return FirstInstance{};
  }
  return FirstInstance{};
}

struct InstanceListener::Notifier {
  std::unique_ptr<QSocketNotifier> notifier;
};

InstanceListener::InstanceListener(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0) bound_file_ = {info.st_dev, info.st_ino};
}

InstanceListener::~InstanceListener() {
  notifier_.reset();
  // Only the file this program bound: one put there by another launch meanwhile stays.
  struct stat info {};
  if (bound_file_ && ::lstat(path_.c_str(), &info) == 0 && std::pair{info.st_dev, info.st_ino} == *bound_file_) {
    ::unlink(path_.c_str());
  }
  if (fd_ >= 0) ::close(fd_);
}

void InstanceListener::start(std::function<void()> show) {
  show_ = std::move(show);
  notifier_ = std::make_unique<Notifier>();
  notifier_->notifier = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_->notifier.get(), &QSocketNotifier::activated, notifier_->notifier.get(),
                   [this] { answer_one(); });
}

void InstanceListener::answer_one() {
  Fd client(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
  if (client.get() < 0) return;
  if (peer_user(client.get()) != ::getuid()) {
    kLog.warn("Refused a request on the instance socket from another user");
    return;
  }
  if (read_line(client.get(), kRequestWaitMs) != kShowRequest) return;
  kLog.info("Launched again: showing the main window");
  if (show_) show_();
  (void)send_all(client.get(), kShownAnswer);
}

}  // namespace ferrowhistle::shell
