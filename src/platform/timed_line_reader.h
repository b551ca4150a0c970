#pragma once
// Lines of a child's output, received with a deadline. One reader thread owns the pipe and hands
// each line (or one read error) over a channel, so a silent or stuck child never blocks the
// receiver past its deadline, and a line that never ends never grows past its bound.
#include <chrono>
#include <memory>
#include <string>
#include <variant>

namespace ferrowhistle::platform {

struct LineReceived {
  std::string line;  // trailing carriage returns and line feeds removed
};
struct ReadFailed {
  std::string error;
};
struct StreamClosed {};
struct ReceiveTimedOut {};
using ReceivedLine = std::variant<LineReceived, ReadFailed, StreamClosed, ReceiveTimedOut>;

class TimedLineReader {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes ownership of the descriptor; the reader thread is named thread_name. A line longer than
  // max_line_bytes (newline included) ends the reading with the read error "line too long", as
  // does more than max_queued_bytes of lines that nobody has received yet.
  TimedLineReader(int descriptor, const char* thread_name, std::size_t max_line_bytes, std::size_t max_queued_bytes);
  // Tells the reader thread that nobody receives any more; it ends at its next line or when the
  // pipe closes.
  ~TimedLineReader();
  TimedLineReader(const TimedLineReader&) = delete;
  TimedLineReader& operator=(const TimedLineReader&) = delete;

  ReceivedLine receive_until(Clock::time_point deadline);

  // Shared by the receiver and the reader thread, which may outlive it.
  struct Channel;

 private:
  std::shared_ptr<Channel> channel_;
  bool finished_ = false;
};

}  // namespace ferrowhistle::platform
