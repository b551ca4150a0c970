#include "shell/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"

namespace ferrowhistle::shell {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger kLog{"ferrowhistle::shell::single_instance"};
constexpr std::string_view kShowRequest = "show\n";
constexpr std::string_view kShownAnswer = "shown\n";
constexpr std::string_view kDoneAnswer = "done\n";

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

enum class Asked { Answered, NoAnswer, Ending, NotOurs, NobodyThere };

// Each request as a second start writes it to the running program, and as that program logs it.
struct InstanceRequestWords {
  InstanceRequest request;
  std::string_view line;
  std::string_view log_line;
};
constexpr InstanceRequestWords kInstanceRequests[] = {
    {InstanceRequest::Show, kShowRequest, "Launched again: showing the main window"},
    {InstanceRequest::ToggleRecording, "toggle-recording\n", "Asked from the command line: toggling recording"},
    {InstanceRequest::QuickRecall, "quick-recall\n", "Asked from the command line: showing Quick Recall"},
};

const InstanceRequestWords& words_of_request(InstanceRequest request) {
  return *std::ranges::find(kInstanceRequests, request, &InstanceRequestWords::request);
}

std::optional<InstanceRequest> request_of(std::string_view line) {
  const auto found = std::ranges::find(kInstanceRequests, line, &InstanceRequestWords::line);
  if (found == std::end(kInstanceRequests)) return std::nullopt;
  return found->request;
}

// Whether the running program answered (false: it will not); nothing while an answer may still
// come, from a program that is ending or not there yet.
std::optional<bool> answered(Asked asked) {
  switch (asked) {
    case Asked::Answered:
      return true;
    case Asked::NoAnswer:
    case Asked::NotOurs:
      return false;
    case Asked::Ending:
    case Asked::NobodyThere:
      break;
  }
  return std::nullopt;
}

std::string_view answer_line(InstanceRequest request) {
  return request == InstanceRequest::Show ? kShownAnswer : kDoneAnswer;
}

Asked ask(const fs::path& socket, InstanceRequest request, std::chrono::milliseconds answer_wait) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Asked::NobodyThere;
  const sockaddr_un address = address_of(socket);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Asked::NobodyThere;
  }
  if (peer_user(fd.get()) != ::getuid()) return Asked::NotOurs;
  // A program that is ending (a restart starts the next one just before) closes without answering.
  if (!send_all(fd.get(), words_of_request(request).line)) return Asked::Ending;
  const auto answer = read_line(fd.get(), static_cast<int>(answer_wait.count()));
  if (!answer) return wait_readable(fd.get(), 0) ? Asked::Ending : Asked::NoAnswer;
  return answer == answer_line(request) ? Asked::Answered : Asked::NoAnswer;
}

// A socket file left by a program that ended without removing it; only the user's own is removed.
bool remove_stale_socket(const fs::path& socket) {
  struct stat info {};
  if (::lstat(socket.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return false;
  return ::unlink(socket.c_str()) == 0 || errno == ENOENT;
}

// The lock file, opened (a regular file of the user's own, never through a link); the error says
// why it could not be.
std::expected<int, std::string> open_lock_file(const fs::path& lock) {
  Fd fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) {
    return std::unexpected(fmt::format("Ferrowhistle could not open its lock file {}: {}.", lock.string(),
                                       std::strerror(errno)));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    return std::unexpected(
        fmt::format("Ferrowhistle could not use its lock file {}: it is not a file of your own.", lock.string()));
  }
  return fd.release();
}

bool take_lock(int fd) {
  int taken = 0;
  do {
    taken = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR);
  return taken == 0;
}

constexpr auto kRetryPause = std::chrono::milliseconds(50);
const std::string kNoAnswer = "Ferrowhistle is already running but did not answer.";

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

fs::path instance_lock_path(const fs::path& socket) { return fs::path(socket.native() + ".lock"); }

InstanceLock::InstanceLock(int fd) : fd_(fd) {}
InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<InstanceClaim, std::string> claim_instance(const fs::path& socket, InstanceWaits waits) {
  const auto opened = open_lock_file(instance_lock_path(socket));
  if (!opened) return std::unexpected(opened.error());
  auto lock = std::make_unique<InstanceLock>(*opened);
  const int lock_fd = *opened;
  // The holder of the lock may be starting (its socket comes in a moment) or ending (its lock goes
  // in a moment); either way a bounded wait settles it.
  const auto until = std::chrono::steady_clock::now() + waits.settle;
  while (!take_lock(lock_fd)) {
    if (const auto settled = answered(ask(socket, InstanceRequest::Show, waits.answer))) {
      if (*settled) return OtherInstanceShown{};
      return std::unexpected(kNoAnswer);
    }
    if (std::chrono::steady_clock::now() >= until) return std::unexpected(kNoAnswer);
    std::this_thread::sleep_for(kRetryPause);
  }
  // This program is the only one: what is left at the socket's place is a dead program's socket,
  // or a file that is none of its business (left alone: the program runs without a socket).
  if (!remove_stale_socket(socket)) return FirstInstance{std::move(lock), nullptr};
  int bind_error = 0;
  if (const auto fd = listen_at(socket, bind_error)) {
    return FirstInstance{nullptr, std::make_unique<InstanceListener>(*fd, socket, std::move(lock))};
  }
  kLog.warn("The instance socket could not be opened: {}", std::strerror(bind_error));
  return FirstInstance{std::move(lock), nullptr};
}

std::expected<bool, std::string> send_instance_request(const fs::path& socket, InstanceRequest request,
                                                       InstanceWaits waits) {
  const auto opened = open_lock_file(instance_lock_path(socket));
  if (!opened) return std::unexpected(opened.error());
  const InstanceLock lock(*opened);
  const auto until = std::chrono::steady_clock::now() + waits.settle;
  while (true) {
    if (const auto settled = answered(ask(socket, request, waits.answer))) {
      if (*settled) return true;
      return std::unexpected(kNoAnswer);
    }
    // Nobody holds the lock: no program runs. (The lock is let go again at once.)
    if (take_lock(*opened)) return false;
    if (std::chrono::steady_clock::now() >= until) return std::unexpected(kNoAnswer);
    std::this_thread::sleep_for(kRetryPause);
  }
}

// Accepts and reads on a thread of its own, so that a client that sends nothing (or too much)
// costs the window thread nothing; a whole request line goes to the Qt thread.
struct InstanceListener::Reader {
  static constexpr std::size_t kMaxPending = 8;
  // One connection being read: what came so far and when it must be complete.
  struct PendingRequest {
    std::shared_ptr<Fd> fd;
    std::string line;
    std::chrono::steady_clock::time_point deadline;
  };

  int listen_fd;
  Fd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::unique_ptr<QObject> context = std::make_unique<QObject>();  // lives on the Qt thread
  Handler handler;
  std::vector<PendingRequest> pending;
  std::thread thread;

  void run() {
    while (true) {
      std::vector<pollfd> entries{{wake.get(), POLLIN, 0}, {listen_fd, POLLIN, 0}};
      for (const auto& one : pending) entries.push_back({one.fd->get(), POLLIN, 0});
      const auto now = std::chrono::steady_clock::now();
      int timeout = -1;
      for (const auto& one : pending) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(one.deadline - now).count();
        timeout = timeout < 0 ? static_cast<int>(std::max<long>(left, 0)) : std::min(timeout, static_cast<int>(std::max<long>(left, 0)));
      }
      const int ready = ::poll(entries.data(), entries.size(), timeout);
      if (ready < 0 && errno != EINTR) return;
      if (entries[0].revents != 0) return;
      // Reading first: a connection answered here leaves room for a new one.
      std::vector<PendingRequest> kept;
      const auto after = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < pending.size(); ++i) {
        PendingRequest& one = pending[i];
        if (entries[i + 2].revents != 0 && !read_more(one)) continue;
        if (one.fd == nullptr) continue;  // handed on
        if (after >= one.deadline) continue;
        kept.push_back(std::move(one));
      }
      pending = std::move(kept);
      if (entries[1].revents & POLLIN) accept_one();
    }
  }

  // False when the connection is done with: closed, too long, or its line handed on.
  bool read_more(PendingRequest& one) {
    char buffer[kMaxRequestBytes];
    const ssize_t got = ::recv(one.fd->get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (got <= 0) return false;
    one.line.append(buffer, static_cast<std::size_t>(got));
    const auto end = one.line.find('\n');
    if (end == std::string::npos) return one.line.size() < kMaxRequestBytes;
    if (end + 1 != one.line.size()) return false;  // one request per connection
    const auto request = request_of(one.line);
    if (!request) return false;
    hand_on(*request, std::move(one.fd));
    return false;
  }

  void hand_on(InstanceRequest request, std::shared_ptr<Fd> client) {
    QMetaObject::invokeMethod(
        context.get(),
        [this, request, client = std::move(client)] {
          kLog.info("{}", words_of_request(request).log_line);
          if (handler) handler(request);
          (void)send_all(client->get(), answer_line(request));
        },
        Qt::QueuedConnection);
  }

  void accept_one() {
    auto client = std::make_shared<Fd>(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (client->get() < 0) return;
    if (peer_user(client->get()) != ::getuid()) {
      kLog.warn("Refused a request on the instance socket from another user");
      return;
    }
    // Too many unanswered connections: the oldest goes.
    if (pending.size() >= kMaxPending) pending.erase(pending.begin());
    pending.push_back({std::move(client), {}, std::chrono::steady_clock::now() + kRequestDeadline});
  }
};

InstanceListener::InstanceListener(int fd, fs::path path, std::unique_ptr<InstanceLock> lock)
    : fd_(fd), path_(std::move(path)), lock_(std::move(lock)) {
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0) bound_file_ = {info.st_dev, info.st_ino};
}

InstanceListener::~InstanceListener() {
  if (reader_) {
    const std::uint64_t one = 1;
    (void)::write(reader_->wake.get(), &one, sizeof one);
    if (reader_->thread.joinable()) reader_->thread.join();
    // Requests not yet run are dropped with their context, which closes their connections.
    reader_.reset();
  }
  // Only the file this program bound: one put there by another launch meanwhile stays.
  struct stat info {};
  if (bound_file_ && ::lstat(path_.c_str(), &info) == 0 && std::pair{info.st_dev, info.st_ino} == *bound_file_) {
    ::unlink(path_.c_str());
  }
  if (fd_ >= 0) ::close(fd_);
}

void InstanceListener::start(Handler handler) {
  reader_ = std::make_unique<Reader>();
  reader_->listen_fd = fd_;
  reader_->handler = std::move(handler);
  reader_->thread = std::thread([reader = reader_.get()] { reader->run(); });
}

}  // namespace ferrowhistle::shell
