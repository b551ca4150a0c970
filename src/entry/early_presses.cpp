/*
 * Serves the listening socket on one thread: a poll loop accepts connections, gathers each one's
 * bytes up to a newline, answers recording toggles through the microphone and sets other requests
 * aside. The connection lists, the notes and the sound system's deadline belong to that thread and
 * have no lock; hand_over() touches them only after joining it. checks_mutex_ guards just the
 * verdict that checked() brings from another thread. A press that starts recording blocks the
 * thread until that verdict, so checked() has to come before hand_over() or the destructor, whose
 * join could otherwise wait forever.
 */
#include "entry/early_presses.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "entry/sound_client_priority.h"
#include "services/dictation/press_rule.h"
#include "services/dictation/press_texts.h"

namespace ferrowhistle::entry {
namespace {

// How long a connection may take to send its request, as in the program.
constexpr std::chrono::milliseconds kRequestDeadline{1'000};
constexpr std::size_t kMostReading = 8;

// Negative for a time still ahead, which run() negates to get the time left.
long long ms_since(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
}

// Whether the client closed its end: nobody waits for the answer any more.
bool client_gone(int fd) {
  // POLLRDHUP also fires when the client shuts down only its sending side, so a client has to keep
  // both directions open until it has its answer.
  pollfd entry{fd, POLLRDHUP, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

// The thread starts inside the initializer list; thread_ is declared last, so every member run()
// uses is built before it.
EarlyPresses::EarlyPresses(int listening_fd, EarlyMicrophone& microphone)
    : listen_fd_(listening_fd),
      microphone_(&microphone),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      thread_([this] { run(); }) {}

EarlyPresses::~EarlyPresses() {
  const std::uint64_t one = 1;
  (void)::write(wake_.get(), &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

void EarlyPresses::checked(std::optional<std::string> refused) {
  {
    const std::lock_guard lock(checks_mutex_);
    checked_ = true;
    refused_ = std::move(refused);
  }
  checks_answered_.notify_all();
}

void EarlyPresses::run() {
  // A press waits for this thread only: ahead of the library's load and the login's other work.
  (void)raise_to_sound_client_priority();
  while (true) {
    std::vector<pollfd> entries{{wake_.get(), POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const auto& one : reading_) entries.push_back({one.fd.get(), POLLIN, 0});
    int timeout = -1;
    // The nearest deadline sets the wait: with 400 ms and 900 ms left, poll sleeps at most 400 ms.
    // With nothing being read it stays -1, which waits without limit.
    for (const auto& one : reading_) {
      const auto left = std::max<long long>(0, -ms_since(one.deadline));
      timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
    }
    const int ready = ::poll(entries.data(), entries.size(), timeout);
    if (ready < 0 && errno != EINTR) return;
    // Looked at before the connections, so a request that arrived in the same round stays unread
    // and goes over with its connection.
    if (entries[0].revents != 0) return;
    std::vector<Connection> kept;
    for (std::size_t i = 0; i < reading_.size(); ++i) {
      Connection& one = reading_[i];
      // The first two entries are the wake and the listening socket, so reading_[0] pairs with
      // entries[2].
      if (entries[i + 2].revents != 0 && !read_more(one)) continue;
      if (std::chrono::steady_clock::now() >= one.deadline) continue;
      kept.push_back(std::move(one));
    }
    reading_ = std::move(kept);
    // Accepting comes after the loop because it adds to reading_ and may erase its front, which
    // would break the pairing with entries.
    if (entries[1].revents & POLLIN) accept_one();
  }
}

void EarlyPresses::accept_one() {
  platform::UniqueFd client(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (client.get() < 0 || platform::peer_user(client.get()) != ::getuid()) return;
  // A ninth connection pushes out the oldest, so stalled clients cannot keep a new press from
  // being read.
  if (reading_.size() >= kMostReading) reading_.erase(reading_.begin());
  reading_.push_back({std::move(client), {}, std::chrono::steady_clock::now() + kRequestDeadline});
}

bool EarlyPresses::read_more(Connection& connection) {
  char buffer[platform::kMaxRequestBytes];
  const ssize_t got = ::recv(connection.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (got <= 0) return false;
  connection.read.append(buffer, static_cast<std::size_t>(got));
  const auto end = connection.read.find('\n');
  // An unfinished line is kept for the next round until it fills the request limit; then the
  // connection is dropped.
  if (end == std::string::npos) return connection.read.size() < platform::kMaxRequestBytes;
  const auto line = platform::parse_request_line(connection.read);
  // Another version's line or a window's request: the program reads it as its own.
  if (!line || line->request != platform::InstanceRequest::ToggleRecording) {
    // The bytes already read move along with the descriptor, since the program cannot receive them
    // from the socket again.
    held_.push_back(std::move(connection));
    return false;
  }
  answer_press(connection, *line);
  return false;
}

void EarlyPresses::answer_press(Connection& connection, const platform::RequestLine& line) {
  if (std::chrono::steady_clock::now() >= line.deadline || client_gone(connection.fd.get())) {
    note("Dropped a request nobody waits for: toggle-recording, sent " + std::to_string(ms_since(line.sent)) +
         " ms ago");
    return;
  }
  // Taken before toggle(), which may block, so the note tells the delay before reading from the
  // delay before the answer.
  const auto read = ms_since(line.sent);
  const platform::InstanceAnswer answer = toggle();
  (void)platform::send_all(connection.fd.get(), platform::answer_line(answer));
  const std::string what = answer.outcome == platform::Outcome::RecordingStarted   ? "recording started"
                           : answer.outcome == platform::Outcome::RecordingStopped ? "recording stopped"
                                                                                   : "not done: " + answer.reason;
  const bool refused = [this] {
    const std::lock_guard lock(checks_mutex_);
    return refused_.has_value();
  }();
  note("Asked from the command line while the program loaded: toggling recording; read " + std::to_string(read) +
       " ms and answered " + std::to_string(ms_since(line.sent)) + " ms after its client sent it (" + what +
       (refused ? std::string() : ", on " + microphone_->described()) + ")");
}

platform::InstanceAnswer EarlyPresses::answer_start(const std::expected<void, std::string>& started) {
  std::unique_lock lock(checks_mutex_);
  checks_answered_.wait(lock, [this] { return checked_; });
  // The refusal outranks the microphone's own error, so a press hears why the program ends even
  // when recording failed too.
  if (refused_) {
    // Never "Recording started." for a take that would be lost.
    if (started) microphone_->drop();
    return {platform::Outcome::NotDone, *refused_};
  }
  if (!started) return {platform::Outcome::NotDone, started.error()};
  return {platform::Outcome::RecordingStarted, {}};
}

platform::InstanceAnswer EarlyPresses::toggle() {
  using platform::Outcome;
  {
    const std::lock_guard lock(checks_mutex_);
    // Spares the microphone once a refusal is known; one that arrives later is caught in
    // answer_start().
    if (refused_) return {Outcome::NotDone, *refused_};
  }
  EarlyMicrophone& microphone = *microphone_;
  // A take stopped here waits for the program to finish it.
  const bool recording = microphone.recording();
  switch (
      dictation::press_action({.stopped_take_finishing = microphone.started() && !recording, .recording = recording})) {
    case dictation::PressAction::TellStillFinishing:
      return {Outcome::NotDone, std::string(dictation::kStillProcessingText)};
    case dictation::PressAction::Stop:
      // False means no sound had arrived, so there is no take to report as stopped.
      if (!microphone.stop()) return {Outcome::NotDone, std::string(dictation::kNothingRecordedText)};
      return {Outcome::RecordingStopped, {}};
    case dictation::PressAction::Start:
      break;
  }
  // Set by the first start and kept, so later presses share one waiting period instead of each
  // blocking the thread for a full one.
  if (!sound_system_until_) sound_system_until_ = std::chrono::steady_clock::now() + dictation::kSoundSystemWait;
  // From the press, whether or not the checks have answered yet.
  return answer_start(microphone.start(*sound_system_until_));
}

void EarlyPresses::note(std::string text) { notes_.push_back(std::move(text)); }

shell::EntryHandOver EarlyPresses::hand_over() {
  const std::uint64_t one = 1;
  (void)::write(wake_.get(), &one, sizeof one);
  // From here on the lists and notes have no other user, and the destructor finds nothing left to
  // join.
  if (thread_.joinable()) thread_.join();
  shell::EntryHandOver handed{{}, {}, std::move(notes_), {}};
  const bool refused = [this] {
    const std::lock_guard lock(checks_mutex_);
    return refused_.has_value();
  }();
  // After a refusal the microphone stays where it is and both take fields remain empty.
  if (!refused) {
    auto microphone = microphone_->hand_over();
    handed.take = std::move(microphone.take);
    handed.unpressed = std::move(microphone.unpressed);
  }
  for (auto* list : {&held_, &reading_}) {
    for (Connection& connection : *list) {
      // release() gives up the descriptor, so clearing the list leaves it open for its new owner;
      // a half-read request keeps its bytes and its deadline.
      handed.connections.push_back({connection.fd.release(), std::move(connection.read), connection.deadline});
    }
    list->clear();
  }
  return handed;
}

void EarlyPresses::wait_for_sound_system() { microphone_->wait_set_up(); }

}  // namespace ferrowhistle::entry
