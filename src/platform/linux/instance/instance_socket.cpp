/*
 * Carries one request to the running program over a Unix socket and reads one line back, with a
 * flock on a neighbouring file as the proof that a program runs. request_answer drives it: it asks
 * through ask_instance_for_answer, and only when nobody answered or the connection ended does it
 * try the lock, which tells "no program" from "starting or ending" and so decides between
 * returning empty and asking again. The line builders and their parsers share the same names and
 * constants, so a change to the wording must reach both ends. Failures come back as empty
 * optionals, false or an error text.
 */
#include "platform/linux/instance/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShownAnswer = "shown";
constexpr std::string_view kStartedAnswer = "started";
constexpr std::string_view kStoppedAnswer = "stopped";
// The trailing space is part of the prefix: what follows it, up to the newline, is the reason. The
// three answers above are matched as whole lines.
constexpr std::string_view kNotDoneAnswer = "not-done ";
// Between two tries while a program holds its lock and has no socket: it opens it a moment after it
// took the lock (a press at launch waits for nothing longer), or it is ending and lets the lock go.
constexpr auto kRetryPause = std::chrono::milliseconds(5);

// A folder of the user's own that no one else may write to.
bool private_folder(const fs::path& folder) {
  struct stat info {};
  // lstat and not stat, so a link to a folder is refused even when the folder behind it would
  // pass.
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Strictly less, which leaves a byte for the terminating zero: with Linux's 108-byte sun_path the
// longest path that fits has 107 bytes.
bool fits_socket_address(const fs::path& path) { return path.native().size() < sizeof(sockaddr_un{}.sun_path); }

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  // Also true when the peer hung up or the socket failed, since poll reports those unasked; the
  // recv that follows then finds the end or the error.
  return ready > 0;
}

// One short line from a connected socket, or nothing when none came in time.
std::optional<std::string> read_line(int fd, int timeout_ms, std::size_t max_bytes) {
  std::string line;
  char buffer[256];
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The size is checked before each read, so a line can pass max_bytes by up to 255 bytes: 1023
  // held and 256 more make 1279. A line that stopped at the limit without its newline is still
  // returned, and the parser turns it down.
  while (line.size() < max_bytes && line.find('\n') == std::string::npos) {
    // Worked out anew each round, so a peer that sends byte by byte cannot stretch the wait.
    // Rounded up, so that 0.4 ms left still polls for 1 ms instead of giving up early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !wait_for(fd, POLLIN, static_cast<int>(left))) return std::nullopt;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    // Zero means that the peer closed: a part of a line received before that is dropped.
    if (got <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line;
}

// A connection to the socket; none when nobody listens there or its queue is full.
UniqueFd connect_to(const fs::path& socket) {
  // Must come before the memcpy below, which copies the whole path into the fixed array; the
  // zeroed address supplies the terminator.
  if (!fits_socket_address(socket)) return UniqueFd();
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return UniqueFd();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket.c_str(), socket.native().size());
  // Not blocking: a program whose queue of connections is full is asked again, within the
  // caller's deadline, instead of holding the caller up.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
  // Blocking again once connected, so that send_all waits for room in the socket's buffer instead
  // of failing on a full one.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return UniqueFd();
  return fd;
}

// What lstat found, in words; empty for a socket of this user's.
std::string place_holder_words(const fs::path& place, const struct stat& info) {
  if (S_ISSOCK(info.st_mode)) return info.st_uid == ::getuid() ? "" : "a socket of another user";
  if (S_ISREG(info.st_mode)) return "a file";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISLNK(info.st_mode)) {
    struct stat target {};
    return ::stat(place.c_str(), &target) == 0 ? "a link" : "a link that leads nowhere";
  }
  return "something that is not a socket";
}

}  // namespace

std::optional<std::string> socket_place_taken(const fs::path& socket) {
  struct stat info {};
  // Whatever makes lstat fail, not only an absent path, counts as a place that is not taken.
  if (::lstat(socket.c_str(), &info) != 0) return std::nullopt;
  const std::string words = place_holder_words(socket, info);
  if (words.empty()) return std::nullopt;
  return "Ferrowhistle cannot open its socket: " + socket.string() + " is " + words +
         ". Move it away, then start Ferrowhistle again.";
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this check a move onto itself would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::optional<fs::path> instance_socket_path(std::string_view identifier,
                                             const std::optional<fs::path>& app_data_folder) {
  const std::string name = std::string(identifier) + ".instance";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    const fs::path folder(runtime);
    // Both conditions send the search on to the next place: a folder of the right kind is passed
    // over too when its path with the name is too long for a socket address.
    if (private_folder(folder) && fits_socket_address(folder / name)) return folder / name;
  }
  if (app_data_folder) {
    std::error_code error;
    // The error is not looked at, because private_folder fails anyway when the folder could not be
    // made.
    fs::create_directories(*app_data_folder, error);
    if (private_folder(*app_data_folder) && fits_socket_address(*app_data_folder / name)) {
      return *app_data_folder / name;
    }
  }
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error) / ("ferrowhistle-" + std::to_string(::getuid()));
  if (error) return std::nullopt;
  // A folder that exists already is the usual case after the first run. Others may create names in
  // the temporary folder too, so the check below decides whether it is this user's, whoever made
  // it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!private_folder(folder) || !fits_socket_address(folder / name)) return std::nullopt;
  return folder / name;
}

fs::path instance_lock_path(const fs::path& socket) { return fs::path(socket.native() + ".lock"); }

fs::path instance_start_lock_path(const fs::path& socket) { return fs::path(socket.native() + ".start"); }

std::string_view request_name(InstanceRequest request) {
  switch (request) {
    case InstanceRequest::ToggleRecording:
      return "toggle-recording";
    case InstanceRequest::QuickRecall:
      return "quick-recall";
    case InstanceRequest::Show:
      break;
  }
  return "show";
}

namespace {

std::int64_t monotonic_ms(std::chrono::steady_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// One decimal number of milliseconds on the monotonic clock, taken from the front of `text`.
std::optional<std::chrono::steady_clock::time_point> take_time(std::string_view& text) {
  std::int64_t ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // from_chars takes a minus sign, hence the check for negative numbers; a number too large for 64
  // bits comes back as an error.
  if (error != std::errc() || end == text.data() || ms < 0) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}

bool take_prefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

// Sent at 1000 ms with a wait of 15 s, a toggle travels as "toggle-recording 1000 16000" and a
// newline. With two times of 19 digits that name makes 16 + 1 + 19 + 1 + 19 + 1 = 57 bytes, within
// kMaxRequestBytes.
std::string request_line(const RequestLine& line) {
  return std::string(request_name(line.request)) + ' ' + std::to_string(monotonic_ms(line.sent)) + ' ' +
         std::to_string(monotonic_ms(line.deadline)) + '\n';
}

std::optional<RequestLine> parse_request_line(std::string_view line) {
  for (const auto request : {InstanceRequest::Show, InstanceRequest::ToggleRecording, InstanceRequest::QuickRecall}) {
    // A fresh copy for each name, since take_prefix shortens its text even when the space after
    // the name is then missing.
    std::string_view rest = line;
    if (!take_prefix(rest, request_name(request)) || !take_prefix(rest, " ")) continue;
    const auto sent = take_time(rest);
    if (!sent || !take_prefix(rest, " ")) return std::nullopt;
    const auto deadline = take_time(rest);
    if (!deadline || rest != "\n") return std::nullopt;
    return RequestLine{request, *sent, *deadline};
  }
  return std::nullopt;
}

std::string answer_line(const InstanceAnswer& answer) {
  switch (answer.outcome) {
    case Outcome::RecordingStarted:
      return std::string(kStartedAnswer) + '\n';
    case Outcome::RecordingStopped:
      return std::string(kStoppedAnswer) + '\n';
    // The prefix has 9 bytes, so at most 1024 - 9 - 1 = 1014 bytes of the reason are kept and the
    // line with its newline fills kMaxAnswerBytes exactly. A newline inside the reason would end
    // the line early for the reader.
    case Outcome::NotDone: {
      // One line, short enough for the client to read whole.
      std::string reason = answer.reason.substr(0, kMaxAnswerBytes - kNotDoneAnswer.size() - 1);
      std::ranges::replace(reason, '\n', ' ');
      return std::string(kNotDoneAnswer) + reason + '\n';
    }
    case Outcome::Shown:
      break;
  }
  return std::string(kShownAnswer) + '\n';
}

std::optional<InstanceAnswer> parse_answer_line(std::string_view line) {
  // The newline proves that the answer arrived whole; without this check a reason cut off on the
  // way would pass for a complete one.
  if (!line.ends_with('\n')) return std::nullopt;
  line.remove_suffix(1);
  if (line == kShownAnswer) return InstanceAnswer{Outcome::Shown, {}};
  if (line == kStartedAnswer) return InstanceAnswer{Outcome::RecordingStarted, {}};
  if (line == kStoppedAnswer) return InstanceAnswer{Outcome::RecordingStopped, {}};
  if (take_prefix(line, kNotDoneAnswer) && !line.empty() && line.find('\n') == std::string_view::npos) {
    return InstanceAnswer{Outcome::NotDone, std::string(line)};
  }
  return std::nullopt;
}

std::optional<uid_t> peer_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; otherwise SIGPIPE would end
    // the process. send may take only a part, so the loop goes on with the rest.
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::expected<UniqueFd, std::string> open_lock_file(const fs::path& lock) {
  // Creates the file when it is absent, so merely looking at a lock leaves one behind. O_CLOEXEC
  // matters for the lock itself: a flock lasts while any copy of the descriptor is open, so a
  // started program that inherited one would keep it held.
  UniqueFd fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) {
    return std::unexpected("Ferrowhistle could not open its lock file " + lock.string() + ": " + std::strerror(errno) +
                           ".");
  }
  struct stat info {};
  // Asks the open descriptor and not the path, so the file checked is the one that gets locked,
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    return std::unexpected("Ferrowhistle could not use its lock file " + lock.string() +
                           ": it is not a file of your own.");
  }
  return fd;
}

bool take_lock(int fd) {
  int taken = 0;
  do {
    // The lock belongs to this opening of the file: a second open_lock_file, even in the same
    // process, competes with it, while taking it again through the same descriptor succeeds.
    taken = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR);
  return taken == 0;
}

bool lock_held(const fs::path& lock) {
  const auto opened = open_lock_file(lock);
  // A lock file that cannot be had proves nothing runs that this user could reach.
  if (!opened) return false;
  // Closing the descriptor lets a lock taken here go again.
  return !take_lock(opened->get());
}

AskedAnswer ask_instance_for_answer(const fs::path& socket, InstanceRequest request,
                                    std::chrono::milliseconds answer_wait) {
  const UniqueFd fd = connect_to(socket);
  if (fd.get() < 0) return {Asked::NobodyThere, {}};
  // Checked before anything is sent. An empty result from peer_user differs from every user id, so
  // a failed look-up ends here as well.
  if (peer_user(fd.get()) != ::getuid()) return {Asked::NotOurs, {}};
  const auto sent = std::chrono::steady_clock::now();
  // A program that is ending (a restart starts the next one just before) closes without answering.
  if (!send_all(fd.get(), request_line({request, sent, sent + answer_wait}))) return {Asked::Ending, {}};
  const auto line = read_line(fd.get(), static_cast<int>(answer_wait.count()), kMaxAnswerBytes);
  // Tells a closed connection from a silent one: a closed one polls as readable at once, and the
  // caller may ask again; a silent one does not, and its time is used up.
  if (!line) return {wait_for(fd.get(), POLLIN, 0) ? Asked::Ending : Asked::NoAnswer, {}};
  auto answer = parse_answer_line(*line);
  if (!answer) return {Asked::NoAnswer, {}};
  return {Asked::Answered, std::move(answer)};
}

Asked ask_instance(const fs::path& socket, InstanceRequest request, std::chrono::milliseconds answer_wait) {
  return ask_instance_for_answer(socket, request, answer_wait).asked;
}

std::expected<std::optional<InstanceAnswer>, RequestFailure> request_answer(const fs::path& socket,
                                                                            InstanceRequest request,
                                                                            InstanceWaits waits) {
  const RequestFailure no_answer{RequestFailure::Kind::NoAnswer, std::string(kNoAnswerText)};
  auto opened = open_lock_file(instance_lock_path(socket));
  if (!opened) return std::unexpected(RequestFailure{RequestFailure::Kind::Unusable, std::move(opened.error())});
  const UniqueFd lock = std::move(*opened);
  // Bounds only the asking again. It is looked at after an attempt, so even a settle of zero asks
  // once, and one attempt may itself last up to waits.answer.
  const auto until = std::chrono::steady_clock::now() + waits.settle;
  while (true) {
    auto asked = ask_instance_for_answer(socket, request, waits.answer);
    switch (asked.asked) {
      case Asked::Answered:
        return std::move(asked.answer);
      case Asked::NoAnswer:
      case Asked::NotOurs:
        return std::unexpected(no_answer);
      case Asked::Ending:
      case Asked::NobodyThere:
        break;
    }
    // Nobody holds the lock: no program runs. (The lock is let go again at once.)
    if (take_lock(lock.get())) return std::optional<InstanceAnswer>();
    // Reached only while another holder has the lock. With something else at the socket's place,
    // waiting longer would not bring an answer, so the sentence about it is returned at once.
    if (auto taken = socket_place_taken(socket)) {
      return std::unexpected(RequestFailure{RequestFailure::Kind::Unusable, std::move(*taken)});
    }
    if (std::chrono::steady_clock::now() >= until) return std::unexpected(no_answer);
    std::this_thread::sleep_for(kRetryPause);
  }
}

std::expected<bool, std::string> send_instance_request(const fs::path& socket, InstanceRequest request,
                                                       InstanceWaits waits) {
  const auto answered = request_answer(socket, request, waits);
  if (!answered) return std::unexpected(answered.error().text);
  // True for any answer, NotDone included; false only when no program runs.
  return answered->has_value();
}

}  // namespace ferrowhistle::platform
