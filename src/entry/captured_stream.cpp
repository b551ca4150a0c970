/*
 * Splits a capture process off with fork and presents its microphone as a recording stream.
 * Numbered asks to run or stop go out over a packet socket, while sound comes back through a
 * separate pipe, stamped with the time it was read from the device. One reading thread takes in
 * both, hands sound on, and wakes callers blocked until their ask is answered. A mutex guards the
 * state shared between that thread and the callers. The set-up's outcome sits in its own shared
 * object, so it can still be waited for and read after the stream is gone.
 */
#include "entry/captured_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "entry/capture_link.h"
#include "entry/capture_process.h"

namespace ferrowhistle::entry {
namespace {

namespace link = capture_link;

// How long a start or a stop waits for the capture process.
constexpr auto kAskWait = std::chrono::seconds(5);
// The sound's pipe holds this much while the entry's reading thread waits for a processor (about
// five seconds at the capture's rate), where the system allows it.
constexpr int kSoundPipeBytes = 1 << 20;
constexpr std::string_view kDeviceName = "default";
constexpr std::string_view kProcessEndedText = "the microphone's process ended";

}  // namespace

// Later ends are ignored, so the reading thread and the destructor can both report one without
// overwriting an earlier outcome.
void CaptureSetUp::end(std::optional<std::string> failure, std::string timing) {
  const std::lock_guard lock(mutex_);
  if (ended_) return;
  ended_ = true;
  failure_ = std::move(failure);
  timing_ = std::move(timing);
  ended_changed_.notify_all();
}

// The result is the condition's value at return, so an end that lands right at the deadline still
// counts.
bool CaptureSetUp::wait(link::Clock::time_point until) {
  std::unique_lock lock(mutex_);
  return ended_changed_.wait_until(lock, until, [this] { return ended_; });
}

// Has no limit of its own: it relies on the reading thread ending the set-up when the process
// answers or goes, and on the stream's destructor for the rest.
void CaptureSetUp::wait() {
  std::unique_lock lock(mutex_);
  ended_changed_.wait(lock, [this] { return ended_; });
}

std::optional<std::string> CaptureSetUp::failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

// Both are tested because an empty failure also means the set-up is still under way.
bool CaptureSetUp::opened() const {
  const std::lock_guard lock(mutex_);
  return ended_ && !failure_;
}

// With the failure "the microphone's process ended" and no timing, this gives "no microphone (the
// microphone's process ended)"; a timing would follow after a semicolon.
std::string CaptureSetUp::described() const {
  const std::lock_guard lock(mutex_);
  if (!ended_) return "the sound system still setting up";
  if (failure_) return "no microphone (" + *failure_ + (timing_.empty() ? "" : "; " + timing_) + ")";
  return std::string(kDeviceName) + " at " + std::to_string(link::kRate) + " Hz; " + timing_;
}

std::expected<std::unique_ptr<CapturedStream>, std::string> CapturedStream::split_off(
    std::shared_ptr<CaptureSetUp> set_up) {
  int link_ends[2];
  // Packets keep their boundaries on this socket, so one receive takes in one whole message.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, link_ends) != 0) {
    return std::unexpected(std::string("no link to a capture process: ") + std::strerror(errno));
  }
  platform::UniqueFd entry_link(link_ends[0]);
  platform::UniqueFd process_link(link_ends[1]);
  int sound_ends[2];
  if (::pipe2(sound_ends, O_CLOEXEC) != 0) {
    return std::unexpected(std::string("no pipe from a capture process: ") + std::strerror(errno));
  }
  platform::UniqueFd entry_sound(sound_ends[0]);
  platform::UniqueFd process_sound(sound_ends[1]);
  (void)::fcntl(process_sound.get(), F_SETPIPE_SZ, kSoundPipeBytes);
  (void)::fcntl(entry_sound.get(), F_SETFL, O_NONBLOCK);
  // Taken before the fork: asked for in the child, the parent's id could already be another
  // process's if the entry had ended meanwhile.
  const pid_t entry = ::getpid();
  const pid_t process = ::fork();
  if (process < 0) return std::unexpected(std::string("no capture process: ") + std::strerror(errno));
  // The child never returns from this call, so only the entry goes on to build a stream.
  if (process == 0) run_capture_process(process_link.get(), process_sound.get(), entry);
  return std::make_unique<CapturedStream>(std::move(entry_link), std::move(entry_sound), process, std::move(set_up));
}

// Takes over the process as well as the descriptors: the destructor kills and reaps it, so nothing
// else may wait for this process id.
CapturedStream::CapturedStream(platform::UniqueFd link, platform::UniqueFd sound, pid_t process,
                               std::shared_ptr<CaptureSetUp> set_up)
    : link_(std::move(link)),
      sound_(std::move(sound)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      process_(process),
      set_up_(std::move(set_up)),
      thread_([this] { read_on(); }) {}

CapturedStream::~CapturedStream() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  const std::uint64_t one = 1;
  (void)::write(wake_.get(), &one, sizeof one);
  // Joined before the descriptors are closed, because the thread polls and reads them until it
  // sees the ending.
  if (thread_.joinable()) thread_.join();
  // Killed rather than asked to end: one stuck in the sound system would not hear. A killed
  // process ends at once, so the wait for it is short.
  link_ = platform::UniqueFd();
  sound_ = platform::UniqueFd();
  (void)::kill(process_, SIGKILL);
  // Reaps the killed process so that it does not stay behind as a zombie; a signal that interrupts
  // the wait only repeats it.
  while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
  }
  set_up_->end(std::string("closed before it was set up"), {});
}

void CapturedStream::read_on() {
  while (true) {
    pollfd entries[] = {{wake_.get(), POLLIN, 0}, {link_.get(), POLLIN, 0}, {sound_.get(), POLLIN, 0}};
    // The timeout is worked out anew on each pass, so the wake-up from a stop with a tail is
    // enough to make the thread count down to the tail's end.
    if (::poll(entries, 3, stop_after_tail()) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (entries[0].revents != 0) {
      // Reading sets the event's counter back to zero; left unread, it would make every later poll
      // return at once.
      std::uint64_t count = 0;
      (void)::read(wake_.get(), &count, sizeof count);
      const std::lock_guard lock(mutex_);
      if (ending_) return;
    }
    // The sound first, all of it: what the process sent before a message (a stop done, its end)
    // is in before the message is read.
    const bool sound_open = read_sound();
    if (entries[1].revents != 0 && !read_message()) break;
    if (!sound_open) break;
  }
  // Gone: every wait for it ends now.
  set_up_->end(std::string(kProcessEndedText), {});
  const std::lock_guard lock(mutex_);
  gone_ = true;
  done_.notify_all();
}

bool CapturedStream::read_message() {
  char packet[link::kMostBytes];
  const ssize_t got = ::recv(link_.get(), packet, sizeof packet, MSG_DONTWAIT);
  // Nothing to read yet, or an interrupted call, leaves the link in use; other errors count as the
  // process being gone.
  if (got < 0) return errno == EAGAIN || errno == EINTR;
  if (got == 0) return false;
  const auto message = link::read(packet, static_cast<std::size_t>(got));
  if (!message) return true;
  switch (message->kind) {
    case link::Kind::Opened:
      set_up_->end(std::nullopt, message->text);
      break;
    case link::Kind::NotOpened:
      set_up_->end(message->text, {});
      break;
    case link::Kind::Lost: {
      // What it heard before is in: the sound comes before the message.
      std::function<void()> told;
      {
        // The callback is copied under the lock and called after it is released, so it may call
        // this stream's methods that take the lock.
        const std::lock_guard lock(mutex_);
        if (recording_ && !stopped_during_take_) {
          stopped_during_take_ = true;
          told = stopped_;
        }
      }
      if (told) told();
      break;
    }
    case link::Kind::Done: {
      const std::lock_guard lock(mutex_);
      done_ask_ = message->ask;
      done_failure_ = message->text;
      if (tail_stop_ask_ == message->ask) tail_stop_ask_.reset();
      done_.notify_all();
      break;
    }
    default:
      break;
  }
  return true;
}

bool CapturedStream::read_sound() {
  char bytes[16 * 1024];
  std::vector<float> samples;
  while (true) {
    const ssize_t got = ::read(sound_.get(), bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    // An empty pipe is the normal way out: everything that had arrived is taken in, and the pipe
    // is still open.
    if (got < 0) return errno == EAGAIN;
    if (got == 0) return false;
    partial_.insert(partial_.end(), bytes, bytes + got);
    std::size_t at = 0;
    link::SoundHeader header;
    while (partial_.size() - at >= sizeof header) {
      std::memcpy(&header, partial_.data() + at, sizeof header);
      const std::size_t length = sizeof header + header.samples * sizeof(float);
      // A piece of 480 samples needs 1920 bytes after its header. If only 1000 have come, the
      // piece stays in the buffer from its header on, and the next read completes it.
      if (partial_.size() - at < length) break;
      samples.resize(header.samples);
      std::memcpy(samples.data(), partial_.data() + at + sizeof header, header.samples * sizeof(float));
      heard(link::Clock::time_point(std::chrono::nanoseconds(header.read_ns)), samples.data(), samples.size());
      at += length;
    }
    partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

void CapturedStream::heard(link::Clock::time_point read, const float* samples, std::size_t count) {
  const std::lock_guard lock(mutex_);
  // Judged by when the device was read, not when the sound arrives. With a stop at 2000 ms and a
  // tail of 300 ms, a piece read at 2250 is kept even if it arrives at 2400, and one read at 2310
  // is dropped. Sound left from before the latest start is dropped too.
  const bool kept = play_at_ && read >= *play_at_ && (recording_ || (stop_at_ && read <= *stop_at_));
  if (!kept || count == 0) return;
  if (!first_sound_ms_) {
    first_sound_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(read - *play_at_).count();
  }
  heard_any_ = true;
  if (heard_) {
    // Called on the reading thread with the lock held, so the receiver must not call a method of
    // this stream that locks, and a slow one holds up the reading.
    heard_(std::span<const float>(samples, count));
    return;
  }
  recorded_.insert(recorded_.end(), samples, samples + count);
}

// The caller holds the lock, which keeps numbers and messages in the same order; the wait releases
// it so the reading thread can record the answer. Each ask has its own number, so a late answer to
// one that timed out cannot pass for the answer to the next.
std::expected<void, std::string> CapturedStream::ask(std::unique_lock<std::mutex>& lock, bool run) {
  const auto asked = link::Clock::now();
  const std::uint32_t number = ++last_ask_;
  const auto failed = [&](std::string why) -> std::expected<void, std::string> {
    recording_ = false;
    stop_at_.reset();
    return std::unexpected(std::move(why));
  };
  if (gone_) return failed(std::string(kProcessEndedText));
  if (!link::send(link_.get(), run ? link::Kind::Run : link::Kind::Stop, number)) {
    return failed(std::string(kProcessEndedText));
  }
  if (!done_.wait_for(lock, kAskWait, [&] { return done_ask_ == number || gone_; })) {
    // A start still under way is stopped once it is done; nothing it hears is kept.
    if (run) (void)link::send(link_.get(), link::Kind::Stop, ++last_ask_);
    return failed("the microphone did not answer in time");
  }
  // The wait also ends when the process goes, but an answer that came in before that still counts.
  if (done_ask_ != number) return failed(std::string(kProcessEndedText));
  if (!done_failure_.empty()) return failed(done_failure_);
  if (run) start_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(link::Clock::now() - asked).count();
  return {};
}

int CapturedStream::stop_after_tail() {
  const std::lock_guard lock(mutex_);
  if (!tail_running_) return -1;
  // Rounded up: with 0.4 ms left the poll waits 1 ms, where rounding down would give 0 and stop
  // the microphone before the tail is over.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*stop_at_ - link::Clock::now());
  if (left.count() > 0) return static_cast<int>(left.count());
  tail_running_ = false;
  // Not waited for here: the reading thread takes its answer in.
  const std::uint32_t number = ++last_ask_;
  if (link::send(link_.get(), link::Kind::Stop, number)) tail_stop_ask_ = number;
  // Wakes a waiter even when the send failed, since no answer will come then to do it.
  done_.notify_all();
  return -1;
}

std::expected<void, std::string> CapturedStream::play() {
  std::unique_lock lock(mutex_);
  // Cancels a tail left from the previous take, which would otherwise stop the microphone in the
  // middle of this one.
  tail_running_ = false;
  recording_ = true;
  stopped_during_take_ = false;
  // Set before the ask, because sound may arrive ahead of the answer and is measured against this
  // time.
  play_at_ = link::Clock::now();
  stop_at_.reset();
  first_sound_ms_.reset();
  return ask(lock, true);
}

std::expected<void, std::string> CapturedStream::pause() {
  std::unique_lock lock(mutex_);
  // Stopped now, whatever is left of a tail.
  tail_running_ = false;
  return ask(lock, false);
}

void CapturedStream::stop_keeping(std::chrono::milliseconds tail) {
  {
    const std::lock_guard lock(mutex_);
    // A second stop changes nothing, so the first press keeps fixing where the take ends.
    if (!recording_) return;
    recording_ = false;
    stop_at_ = link::Clock::now() + tail;
    if (tail <= std::chrono::milliseconds::zero()) return;
    tail_running_ = true;
  }
  // The reading thread stops the microphone at the tail's end.
  const std::uint64_t one = 1;
  (void)::write(wake_.get(), &one, sizeof one);
}

void CapturedStream::wait_tail_out() {
  std::unique_lock lock(mutex_);
  if (!stop_at_) return;
  // With a tail of 300 ms this waits at most 5.3 s from the stop's press.
  const auto until = *stop_at_ + kAskWait;
  (void)done_.wait_until(lock, until, [this] { return (!tail_running_ && !tail_stop_ask_) || gone_; });
}

bool CapturedStream::heard_any() const {
  const std::lock_guard lock(mutex_);
  return heard_any_;
}

// Reads as stopped from the stop's press on, even while the microphone still runs through a tail.
platform::EntryTake::State CapturedStream::state() const {
  const std::lock_guard lock(mutex_);
  return recording_ ? State::Recording : State::Stopped;
}

std::uint32_t CapturedStream::sample_rate() const { return link::kRate; }

std::string CapturedStream::device_name() const { return std::string(kDeviceName); }

// The receiver is set and the collected sound taken under one lock, so each kept piece goes to
// exactly one of them. New pieces may reach the receiver before the caller has dealt with the
// returned ones.
std::vector<float> CapturedStream::recorded_then(Heard heard) {
  const std::lock_guard lock(mutex_);
  heard_ = std::move(heard);
  return std::exchange(recorded_, {});
}

// A failure that came before the callback was set is told here at once, on the caller's thread; a
// later one is told from the reading thread.
void CapturedStream::when_stopped_during_take(std::function<void()> stopped) {
  std::unique_lock lock(mutex_);
  stopped_ = std::move(stopped);
  if (!stopped_during_take_ || !stopped_) return;
  const std::function<void()> told = stopped_;
  lock.unlock();
  told();
}

std::string CapturedStream::start_described() const {
  const std::lock_guard lock(mutex_);
  return "started at the press in " + std::to_string(start_ms_) + " ms, its first sound read " +
         (first_sound_ms_ ? std::to_string(*first_sound_ms_) + " ms after the press" : "not yet") +
         (stopped_during_take_ ? "; the device failed during the take" : "");
}

}  // namespace ferrowhistle::entry
