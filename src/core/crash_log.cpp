/*
 * Records the death of the process in a log file and on the original error output, whether it
 * comes through a fatal signal, std::terminate or panic(). The three paths share g_panic_recorded:
 * the first to set it writes the record, and the others only go on to end the process. The signal
 * path works with stack buffers and a path copied beforehand, while the other two build strings.
 * So install_panic_hook and set_private_folder have to run before a crash for the signal handler
 * to have its paths.
 */
#include "core/crash_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/error_output.h"
#include "util/utf8.h"

namespace ferrowhistle::crash_log {
namespace {

constexpr std::string_view kFileName = "ferrowhistle-crash.log";

// Filled once by install_panic_hook and set_private_folder so that the signal handlers need no
// allocation.
std::array<char, 4096> g_signal_path{};
std::array<char, 4096> g_private_path{};
// Stays set once a panic is recorded. The abort() that follows raises SIGABRT, whose handler finds
// the flag set and adds no second record.
std::atomic<bool> g_panic_recorded{false};

// Writes decimal digits into out (no allocation); returns the end.
char* put_number(char* out, std::uint64_t value, int min_digits) {
  char digits[24];
  int n = 0;
  // Digits come out lowest first, so they are padded at the end and then copied in reverse: 7 with
  // min_digits 2 is stored as '7', '0' and written as 07. The do loop gives zero its one digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < min_digits) digits[n++] = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // Moves the start to 0000-03-01, so that a leap day is the last day of its counted year. Day 0
  // becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives 1970-01-01.
  days += 719468;
  // Division truncates towards zero, so negative days are shifted first to land in the era below.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

// Allocation-free form of format_panic_time; out must hold 48 bytes.
std::size_t write_panic_time(char* out, std::int64_t unix_seconds, std::uint32_t nanos) {
  char* p = out;
  std::int64_t days = unix_seconds / 86400;
  std::int64_t rest = unix_seconds % 86400;
  // Keeps the time of day non-negative before 1970: -1 second becomes day -1 with 86399 seconds
  // left, which is 1969-12-31 23:59:59.
  if (rest < 0) rest += 86400, --days;
  std::int64_t year;
  unsigned month, day;
  civil_from_days(days, year, month, day);
  p = put_number(p, static_cast<std::uint64_t>(year), 4);
  *p++ = '-';
  p = put_number(p, month, 2);
  *p++ = '-';
  p = put_number(p, day, 2);
  *p++ = ' ';
  p = put_number(p, static_cast<std::uint64_t>(rest / 3600), 2);
  *p++ = ':';
  p = put_number(p, static_cast<std::uint64_t>(rest / 60 % 60), 2);
  *p++ = ':';
  p = put_number(p, static_cast<std::uint64_t>(rest % 60), 2);
  if (nanos != 0) {
    *p++ = '.';
    // Picks the shortest of the three widths that loses nothing: 250000000 gives .250, and 1500000
    // gives .001500 because the leading zeros carry the value.
    if (nanos % 1'000'000 == 0) {
      p = put_number(p, nanos / 1'000'000, 3);
    } else if (nanos % 1'000 == 0) {
      p = put_number(p, nanos / 1'000, 6);
    } else {
      p = put_number(p, nanos, 9);
    }
  }
  std::memcpy(p, " UTC", 4);
  p += 4;
  return static_cast<std::size_t>(p - out);
}

void now(std::int64_t& seconds, std::uint32_t& nanos) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  seconds = ts.tv_sec;
  nanos = static_cast<std::uint32_t>(ts.tv_nsec);
}

void write_fully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) {
      // An interrupted write is taken up again from the same byte; any other failure ends the
      // attempt quietly.
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Writes only into a private file of this user: never through a symlink planted at the
// predictable name, never into another user's file or a second name of some other file, and
// never blocks on a FIFO. Async-signal-safe.
bool append_to(const char* path, const char* data, std::size_t size) {
  if (path[0] == '\0') return false;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat info {};
  // Checked on the open descriptor rather than on the path, so the file examined is the one
  // written even if the name changes meanwhile.
  const bool trusted =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
  if (trusted) write_fully(fd, data, size);
  ::close(fd);
  return trusted;
}

void copy_path(std::array<char, 4096>& target, std::string_view path) {
  // Leaves one byte for the terminator; a path over 4095 bytes is cut.
  const std::size_t length = std::min(path.size(), target.size() - 1);
  std::memcpy(target.data(), path.data(), length);
  target[length] = '\0';
}

void append_record_to(const char* shared, const char* data, std::size_t size) {
  // The private path is still empty before set_private_folder is called, and append_to then
  // refuses it without opening anything.
  if (!append_to(shared, data, size)) append_to(g_private_path.data(), data, size);
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

void on_fatal_signal(int signal) {
  if (!g_panic_recorded.exchange(true)) {
    // The parts come to 107 bytes at most, counting all 48 allowed for the time. A longer text or
    // signal name has to keep within this size, as nothing below checks it.
    char record[256];
    char* p = record;
    constexpr std::string_view head = "PANIC at ";
    std::memcpy(p, head.data(), head.size());
    p += head.size();
    std::int64_t seconds;
    std::uint32_t nanos;
    now(seconds, nanos);
    p += write_panic_time(p, seconds, nanos);
    constexpr std::string_view mid = ": panicked at <signal>:0:0:\nfatal signal ";
    std::memcpy(p, mid.data(), mid.size());
    p += mid.size();
    const char* name = signal_name(signal);
    const std::size_t name_length = std::strlen(name);
    std::memcpy(p, name, name_length);
    p += name_length;
    *p++ = '\n';
    // The file gets the record with one line feed. The second, added after this call, leaves a
    // blank line after the copy on the error output, as record_panic does.
    append_record_to(g_signal_path.data(), record, static_cast<std::size_t>(p - record));
    *p++ = '\n';
    // Straight to the error output as it was: its pipe's reader does not outlive the signal.
    write_fully(log::original_error_output(), record, static_cast<std::size_t>(p - record));
  }
  // SA_RESETHAND restored the default action: re-raise so the process dies as before.
  ::raise(signal);
}

void record_panic(const std::string& description) {
  if (g_panic_recorded.exchange(true)) return;
  std::int64_t seconds;
  std::uint32_t nanos;
  now(seconds, nanos);
  const std::string record = "PANIC at " + format_panic_time(seconds, nanos) + ": " + description;
  append_record(record);
  const std::string printed = record + "\n\n";
  write_fully(log::original_error_output(), printed.data(), printed.size());
}

void on_terminate() {
  std::string message = "terminate called";
  // Null when terminate was called with no exception in flight; the default message then stands.
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
      message = "unknown exception";
    }
  }
  record_panic("panicked at <terminate>:0:0:\n" + message);
  // A terminate handler must not return. The SIGABRT raised here reaches on_fatal_signal, which
  // skips the record already made.
  std::abort();
}

std::string folder_from_env() {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && utf8::is_valid(value)) return value;
  }
  return "/tmp";
}

}  // namespace

std::string crash_log_path() { return folder_from_env() + "/" + std::string(kFileName); }

std::string format_panic_time(std::int64_t unix_seconds, std::uint32_t nanoseconds) {
  char buffer[48];
  return std::string(buffer, write_panic_time(buffer, unix_seconds, nanoseconds));
}

std::string panic_description(const std::source_location& where, std::string_view message) {
  std::string text = "panicked at " + std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" +
                     std::to_string(where.column());
  if (!message.empty()) {
    text += ":\n";
    text += message;
  }
  return text;
}

// Leaves g_panic_recorded alone, so a line added here does not keep a later panic from being
// recorded. It allocates, which is why the signal handler calls append_record_to instead.
void append_record(std::string_view line) {
  std::string record(line);
  record.push_back('\n');
  append_record_to(crash_log_path().c_str(), record.data(), record.size());
}

void set_private_folder(const std::filesystem::path& folder) {
  copy_path(g_private_path, (folder / kFileName).string());
}

void install_panic_hook() {
  // Filled before the handlers are installed, since they read it. A later change of TEMP moves the
  // file append_record uses, but not this copy.
  copy_path(g_signal_path, crash_log_path());
  std::set_terminate(on_terminate);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  // SA_NODEFER leaves the signal unblocked inside its own handler, so the raise at the end of
  // on_fatal_signal acts at once, with the default action that SA_RESETHAND has put back.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
}

void panic(std::string_view message, std::source_location where) {
  record_panic(panic_description(where, message));
  std::abort();
}

}  // namespace ferrowhistle::crash_log
