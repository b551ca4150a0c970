#include "core/error_output.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/error_output_lines.h"
#include "core/log.h"
#include "core/write_whole.h"

namespace ferrowhistle::log {
namespace {

constexpr Logger kLog{"ferrowhistle::error_output"};
// Room for a burst while the reading thread waits for a processor, where the system allows it:
// beyond it a writer waits, which slows a library that prints in a loop.
constexpr int kPipeBytes = 1 << 20;

std::atomic<int> g_original{STDERR_FILENO};

// Shared by the reading thread and the exit. Never destroyed: the thread runs until the process
// ends, past the static destructors.
struct Taken {
  std::mutex mutex;
  int read_end = -1;
  bool ended = false;
  ErrorOutputLines lines;
};

Taken& taken() {
  static auto* one = new Taken;
  return *one;
}

void log_records(const std::vector<std::string>& records) {
  for (const std::string& record : records) kLog.info("{}", record);
}

// Waits for bytes without taking them, and reads them only under the lock: a byte is either still
// in the pipe, where the exit takes it, or logged by this thread, never dropped in between.
void read_on(int fd) {
  ::pthread_setname_np(::pthread_self(), "fw-error-output");
  std::vector<char> buffer(64 * 1024);
  while (true) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return;
    Taken& state = taken();
    const std::lock_guard lock(state.mutex);
    if (state.ended) return;
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    const auto now = ErrorOutputLines::Clock::now();
    if (got <= 0) {
      log_records(state.lines.rest(now));
      return;
    }
    log_records(state.lines.take({buffer.data(), static_cast<std::size_t>(got)}, now));
  }
}

// Before the logger goes: what is still in the pipe is logged, and whatever is printed later goes
// straight to the error output as it was.
void end_at_exit() {
  Taken& state = taken();
  const std::lock_guard lock(state.mutex);
  if (state.ended) return;
  state.ended = true;
  char buffer[16 * 1024];
  ssize_t got = 0;
  const auto now = ErrorOutputLines::Clock::now();
  while ((got = ::read(state.read_end, buffer, sizeof buffer)) > 0) {
    log_records(state.lines.take({buffer, static_cast<std::size_t>(got)}, now));
  }
  log_records(state.lines.rest(now));
  (void)::dup2(g_original.load(), STDERR_FILENO);
}

}  // namespace

int capture_error_output() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int original = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (original < 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      ::close(original);
      return;
    }
    (void)::fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);
    // Descriptor 2 itself stays open across exec: a program started from here prints into the log
    // as well.
    if (::dup2(ends[1], STDERR_FILENO) < 0) {
      ::close(ends[0]);
      ::close(ends[1]);
      ::close(original);
      return;
    }
    ::close(ends[1]);
    (void)::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    g_original = original;
    taken().read_end = ends[0];
    std::thread(read_on, ends[0]).detach();
    std::atexit(end_at_exit);
  });
  return g_original.load();
}

int original_error_output() { return g_original.load(std::memory_order_relaxed); }

void say_on_error_output(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  (void)write_whole(original_error_output(), text);
}

}  // namespace ferrowhistle::log
