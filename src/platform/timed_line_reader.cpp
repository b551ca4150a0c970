/*
 * Moves lines from a pipe to a receiver through a queue that both sides share. The constructor
 * starts a detached thread that reads, splits and checks the bytes, then sends each line, and at
 * most one error as its last message. receive_until takes messages out in the same order and
 * reports the end only once the queue is empty. Either side may leave first: the shared pointer
 * keeps the channel alive, and a flag for each side tells the other.
 */
#include "platform/timed_line_reader.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "core/log.h"
#include "util/utf8.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::timed_line_reader"};

struct Message {
  bool is_error = false;
  std::string text;
};

}  // namespace

// The mutex guards every field below, and each method takes it itself, so none may be called with
// it held.
struct TimedLineReader::Channel {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Message> messages;
  std::size_t queued_bytes = 0;
  bool sender_gone = false;
  bool receiver_gone = false;

  // False once nobody receives any more.
  bool send(Message message) {
    std::lock_guard lock(mutex);
    if (receiver_gone) return false;
    queued_bytes += message.text.size();
    messages.push_back(std::move(message));
    changed.notify_all();
    return true;
  }
  std::size_t queued() {
    std::lock_guard lock(mutex);
    return queued_bytes;
  }
  // Wakes a waiting receiver, which would otherwise sleep until its deadline although nothing more
  // can come.
  void close_sender() {
    std::lock_guard lock(mutex);
    sender_gone = true;
    changed.notify_all();
  }
};

namespace {

constexpr std::string_view kLineTooLong = "line too long";

// Reads the pipe line by line, each line with its newline, until its end, a read error, a line or
// a backlog over its bound, or the receiver's departure.
void read_worker_lines(int descriptor, const std::shared_ptr<TimedLineReader::Channel>& channel,
                       std::size_t max_line_bytes, std::size_t max_queued_bytes) {
  std::array<char, 8192> buffer;
  std::string pending;
  std::size_t searched = 0;  // bytes of pending known to hold no newline
  bool at_end = false;
  std::optional<std::string> error;
  for (;;) {
    // One read may bring several lines, so what is left in pending is searched before the pipe is
    // read again.
    std::size_t newline = pending.find('\n', searched);
    while (newline == std::string::npos && !at_end) {
      searched = pending.size();
      // Stops a line without an end from growing further. With a bound of 4 and 5 bytes pending,
      // the code below sets newline to 4, and 4 >= 4 reports the line as too long.
      if (pending.size() > max_line_bytes) break;
      const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = std::strerror(errno);
        break;
      }
      if (got == 0) {
        at_end = true;
      } else {
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        newline = pending.find('\n', searched);
      }
    }
    if (error) break;
    if (newline == std::string::npos) {
      // Nothing pending and no newline means the pipe ended after a whole line, which is no error.
      if (pending.empty()) break;
      newline = pending.size() - 1;  // the last line had no newline
    }
    // newline is an index, so the line has newline + 1 bytes: with a bound of 10, index 9 still
    // passes and index 10 does not. The backlog is measured before this line joins it, so it can
    // exceed its bound by one line.
    if (newline >= max_line_bytes || channel->queued() > max_queued_bytes) {
      error = std::string(kLineTooLong);
      break;
    }
    std::string line = pending.substr(0, newline + 1);
    pending.erase(0, newline + 1);
    searched = 0;
    // Checking line by line is enough, since a newline byte is never part of a longer UTF-8
    // character.
    if (!utf8::is_valid(line)) {
      error = "stream did not contain valid UTF-8";
      break;
    }
    if (!channel->send({false, std::move(line)})) break;
  }
  // Sent before the sender closes, so the receiver gets the lines already queued, then the error,
  // then the end.
  if (error) channel->send({true, std::move(*error)});
  ::close(descriptor);
  channel->close_sender();
}

}  // namespace

TimedLineReader::TimedLineReader(int descriptor, const char* thread_name, std::size_t max_line_bytes,
                                 std::size_t max_queued_bytes)
    : channel_(std::make_shared<Channel>()) {
  try {
    std::thread reader(
        [descriptor, channel = channel_, name = std::string(thread_name), max_line_bytes, max_queued_bytes] {
          ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
          read_worker_lines(descriptor, channel, max_line_bytes, max_queued_bytes);
        });
    reader.detach();
  } catch (const std::system_error& error) {
    kLog.warn("Could not start worker reader thread: {}", error.what());
    ::close(descriptor);
    channel_->close_sender();
  }
}

// Does not wait for the thread, which may be blocked in a read; its next send returns false and
// ends it.
TimedLineReader::~TimedLineReader() {
  std::lock_guard lock(channel_->mutex);
  channel_->receiver_gone = true;
}

ReceivedLine TimedLineReader::receive_until(Clock::time_point deadline) {
  // After an error or the end, further calls return at once without touching the channel.
  if (finished_) return StreamClosed{};
  std::unique_lock lock(channel_->mutex);
  // The condition is tested before the time, so a message already queued is returned even when the
  // deadline has passed.
  const bool ready = channel_->changed.wait_until(lock, deadline,
                                                  [&] { return !channel_->messages.empty() || channel_->sender_gone; });
  // A timeout changes nothing, so the caller may call again with a later deadline.
  if (!ready) return ReceiveTimedOut{};
  if (channel_->messages.empty()) {
    finished_ = true;
    return StreamClosed{};
  }
  Message message = std::move(channel_->messages.front());
  channel_->messages.pop_front();
  // Must come before the line end is trimmed: "abc\r\n" was counted as 5 bytes and has to leave as
  // 5.
  channel_->queued_bytes -= message.text.size();
  if (message.is_error) {
    finished_ = true;
    return ReadFailed{std::move(message.text)};
  }
  while (!message.text.empty() && (message.text.back() == '\n' || message.text.back() == '\r')) {
    message.text.pop_back();
  }
  return LineReceived{std::move(message.text)};
}

}  // namespace ferrowhistle::platform
