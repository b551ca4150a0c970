#include "shell/single_instance.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"
#include "platform/linux/instance/instance_claim.h"

namespace ferrowhistle::shell {
namespace {

namespace fs = std::filesystem;
using platform::Asked;
using platform::UniqueFd;

constexpr log::Logger kLog{"ferrowhistle::shell::single_instance"};

std::string_view request_log_line(InstanceRequest request) {
  switch (request) {
    case InstanceRequest::ToggleRecording:
      return "Asked from the command line: toggling recording";
    case InstanceRequest::QuickRecall:
      return "Asked from the command line: showing Quick Recall";
    case InstanceRequest::Show:
      break;
  }
  return "Launched again: showing the main window";
}

// Whether the peer closed its end of the connection (or it broke).
bool peer_gone(int fd) {
  pollfd entry{fd, POLLRDHUP, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready != 0 && (ready < 0 || (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0);
}

constexpr auto kRetryPause = std::chrono::milliseconds(50);

double ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}
double monotonic_ms(std::chrono::steady_clock::time_point at) { return ms_between({}, at); }

}  // namespace

InstanceLock::InstanceLock(int fd) : fd_(fd) {}
InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

ClientRequest::ClientRequest(platform::RequestLine line, UniqueFd connection)
    : line_(line), connection_(std::move(connection)) {}

bool ClientRequest::still_wanted() const {
  const std::lock_guard lock(mutex_);
  return connection_.get() >= 0 && std::chrono::steady_clock::now() < line_.deadline && !peer_gone(connection_.get());
}

void ClientRequest::answer(const platform::InstanceAnswer& answer) {
  const std::lock_guard lock(mutex_);
  if (connection_.get() < 0) return;
  (void)platform::send_all(connection_.get(), platform::answer_line(answer));
  connection_ = UniqueFd();
  // Beside the read's line, where a press's time goes: the wait for the reader, the work, the answer.
  const auto now = std::chrono::steady_clock::now();
  kLog.info("Answered {} {:.1f} ms after its client sent it (monotonic {:.1f} ms)",
            platform::request_name(line_.request), ms_between(line_.sent, now), monotonic_ms(now));
}

void ClientRequest::drop() {
  const std::lock_guard lock(mutex_);
  if (connection_.get() < 0) return;
  const auto now = std::chrono::steady_clock::now();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - line_.sent).count();
  if (now >= line_.deadline) {
    kLog.warn("Dropped a request nobody waits for: {}, sent {} ms ago, its client waited until {} ms ago",
              platform::request_name(line_.request), waited,
              std::chrono::duration_cast<std::chrono::milliseconds>(now - line_.deadline).count());
  } else {
    kLog.warn("Dropped a request nobody waits for: {}, sent {} ms ago, its client is gone",
              platform::request_name(line_.request), waited);
  }
  connection_ = UniqueFd();
}

std::expected<InstanceClaim, std::string> claim_instance(const fs::path& socket, InstanceWaits waits) {
  auto opened = platform::open_lock_file(instance_lock_path(socket));
  if (!opened) return std::unexpected(std::move(opened.error()));
  const int lock_fd = opened->get();
  // The holder of the lock may be starting (its socket comes in a moment) or ending (its lock goes
  // in a moment); either way a bounded wait settles it.
  const auto began = std::chrono::steady_clock::now();
  auto until = began + waits.settle;
  while (!platform::take_lock(lock_fd)) {
    const auto asked = platform::ask_instance_for_answer(socket, InstanceRequest::Show, waits.answer);
    // A holder whose start is ending (it said why) shows no window: this start waits for its end.
    const bool ending = asked.answer && asked.answer->outcome == platform::Outcome::NotDone;
    switch (ending ? Asked::Ending : asked.asked) {
      case Asked::Answered:
        return OtherInstanceShown{};
      case Asked::NoAnswer:
      case Asked::NotOurs:
        return std::unexpected(std::string(platform::kNoAnswerText));
      case Asked::Ending:
        // A holder that ended its start while this one waited for its answer (a display that never
        // answered it, say) lets its lock go in a moment: the wait for that counts from now.
        until = std::min(began + waits.answer + waits.settle,
                         std::max(until, std::chrono::steady_clock::now() + waits.settle));
        break;
      case Asked::NobodyThere:
        break;
    }
    // The running program could not open its socket either: no wait makes it answer.
    if (auto taken = platform::socket_place_taken(socket)) return std::unexpected(std::move(*taken));
    if (std::chrono::steady_clock::now() >= until) return std::unexpected(std::string(platform::kNoAnswerText));
    std::this_thread::sleep_for(kRetryPause);
  }
  return take_over_instance(socket, platform::TakenInstance{std::move(*opened), UniqueFd(), std::nullopt});
}

FirstInstance take_over_instance(const fs::path& socket, platform::TakenInstance taken) {
  if (taken.listening.get() < 0 && !taken.no_socket_reason) {
    auto listening = platform::listen_at_instance_socket(socket, InstanceListener::kBacklog);
    if (listening) {
      taken.listening = std::move(*listening);
    } else {
      taken.no_socket_reason = std::move(listening.error());
    }
  }
  auto lock = std::make_unique<InstanceLock>(taken.lock.release());
  if (taken.listening.get() < 0) return FirstInstance{std::move(lock), nullptr, std::move(taken.no_socket_reason)};
  return FirstInstance{nullptr, std::make_unique<InstanceListener>(taken.listening.release(), socket, std::move(lock)),
                       std::nullopt};
}

// Accepts and reads on a thread of its own, so that a client that sends nothing (or too much)
// costs nothing, and a request is read while the window thread draws or is not there yet.
struct InstanceListener::Reader {
  static constexpr std::size_t kMaxPending = 8;
  // One connection being read: what came so far and when it must be complete.
  struct PendingRequest {
    UniqueFd fd;
    std::string line;
    std::chrono::steady_clock::time_point deadline;
  };

  int listen_fd;
  UniqueFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  Handler handler;
  std::vector<PendingRequest> pending;
  std::thread thread;

  // Until woken; with `until_idle`, until no connection is being read or waits to be accepted.
  void run(bool until_idle = false) {
    while (true) {
      std::vector<pollfd> entries{{wake.get(), POLLIN, 0}, {listen_fd, POLLIN, 0}};
      for (const auto& one : pending) entries.push_back({one.fd.get(), POLLIN, 0});
      const auto now = std::chrono::steady_clock::now();
      int timeout = until_idle && pending.empty() ? 0 : -1;
      for (const auto& one : pending) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(one.deadline - now).count();
        timeout = timeout < 0 ? static_cast<int>(std::max<long>(left, 0))
                              : std::min(timeout, static_cast<int>(std::max<long>(left, 0)));
      }
      const int ready = ::poll(entries.data(), entries.size(), timeout);
      if (ready < 0 && errno != EINTR) return;
      if (entries[0].revents != 0) return;
      if (until_idle && ready == 0 && pending.empty()) return;
      // Reading first: a connection answered here leaves room for a new one.
      std::vector<PendingRequest> kept;
      const auto after = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < pending.size(); ++i) {
        PendingRequest& one = pending[i];
        if (entries[i + 2].revents != 0 && !read_more(one)) continue;
        if (after >= one.deadline) continue;
        kept.push_back(std::move(one));
      }
      pending = std::move(kept);
      if (entries[1].revents & POLLIN) accept_one();
    }
  }

  // False when the connection is done with: closed, too long, or its line handed on.
  bool read_more(PendingRequest& one) {
    char buffer[platform::kMaxRequestBytes];
    const ssize_t got = ::recv(one.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (got <= 0) return false;
    one.line.append(buffer, static_cast<std::size_t>(got));
    return take_line(one);
  }

  // Hands on a whole line read so far; false when the connection is done with.
  bool take_line(PendingRequest& one) {
    const auto end = one.line.find('\n');
    if (end == std::string::npos) return one.line.size() < platform::kMaxRequestBytes;
    if (end + 1 != one.line.size()) return false;  // one request per connection
    const auto line = platform::parse_request_line(one.line);
    if (!line) {
      answer_unknown_line(one);
      return false;
    }
    hand_on(std::make_shared<ClientRequest>(*line, std::move(one.fd)));
    return false;
  }

  // A line of another version's client (an update while the program ran) hears that a restart
  // is needed instead of nothing.
  static void answer_unknown_line(const PendingRequest& one) {
    std::string shown = one.line.substr(0, one.line.size() - 1);
    for (char& c : shown) {
      if (c < ' ' || c > '~') c = '?';
    }
    kLog.warn(
        "A request line this version does not read came on the instance socket (\"{}\"): answered that "
        "Ferrowhistle needs a restart",
        shown);
    (void)platform::send_all(
        one.fd.get(), platform::answer_line({platform::Outcome::NotDone, std::string(platform::kRestartToAnswerText)}));
  }

  void hand_on(std::shared_ptr<ClientRequest> request) {
    // Presses the program could not read while it was stopped or swamped: their clients gave up.
    if (!request->still_wanted()) {
      request->drop();
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    kLog.info("{}; read {:.1f} ms after its client sent it (monotonic {:.1f} ms)", request_log_line(request->request()),
              ms_between(request->sent(), now), monotonic_ms(now));
    if (handler) handler(std::move(request));
  }

  void accept_one() {
    UniqueFd client(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (client.get() < 0) return;
    if (platform::peer_user(client.get()) != ::getuid()) {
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
    reader_.reset();
  }
  // Only the file this program bound: one put there by another launch meanwhile stays.
  struct stat info {};
  if (bound_file_ && ::lstat(path_.c_str(), &info) == 0 && std::pair{info.st_dev, info.st_ino} == *bound_file_) {
    ::unlink(path_.c_str());
  }
  if (fd_ >= 0) ::close(fd_);
}

void InstanceListener::start(Handler handler, std::vector<HeldConnection> held) {
  reader_ = std::make_unique<Reader>();
  reader_->listen_fd = fd_;
  reader_->handler = std::move(handler);
  // Before the thread starts: in the order the entry read them, ahead of anything newer.
  for (HeldConnection& connection : held) {
    Reader::PendingRequest one{UniqueFd(connection.fd), std::move(connection.read), connection.deadline};
    if (reader_->take_line(one)) reader_->pending.push_back(std::move(one));
  }
  reader_->thread = std::thread([reader = reader_.get()] { reader->run(); });
}

void InstanceListener::answer_waiting(std::vector<HeldConnection> held, const platform::InstanceAnswer& answer) {
  Reader reader;
  reader.listen_fd = fd_;
  reader.handler = [&answer](std::shared_ptr<ClientRequest> request) { request->answer(answer); };
  for (HeldConnection& connection : held) {
    Reader::PendingRequest one{UniqueFd(connection.fd), std::move(connection.read), connection.deadline};
    if (reader.take_line(one)) reader.pending.push_back(std::move(one));
  }
  reader.run(true);
}

}  // namespace ferrowhistle::shell
