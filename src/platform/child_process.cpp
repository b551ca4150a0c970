/*
 * Starts a program with posix_spawn, hands the parent's pipe ends to a move-only owner, and offers
 * helpers that drain a descriptor and close it. A spawn builds the pipes, the child's file
 * actions, its signal settings and its environment, then keeps the process id and the parent's
 * ends. The collected exit is stored once, and waiting, killing and destruction all consult it,
 * because a process id means nothing after it was reaped. Output should be drained before a
 * blocking wait, since a child stuck on a full pipe does not end.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "util/trim.h"
#include "util/utf8.h"

extern char** environ;

namespace ferrowhistle::platform {
namespace {

std::string system_text(int error) { return std::strerror(error); }

void close_quietly(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// The inherited environment with the command's entries added or replaced, or those entries alone.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra, bool inherit) {
  std::vector<std::string> entries;
  // Without inheritance the loop starts at null and copies nothing.
  for (char** entry = inherit ? environ : nullptr; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // An entry without "=" counts as a name in full, since substr accepts npos as a length.
    const std::string name(text.substr(0, text.find('=')));
    // Overridden names are skipped so that no name stands twice: PATH=/usr/bin with an extra PATH
    // of /opt leaves just PATH=/opt, appended below.
    if (!extra.contains(name)) entries.emplace_back(text);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

// The result points into the strings of texts, so texts must outlive it and stay unchanged. The
// closing null is how posix_spawn finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// A normal exit with status 3 gives {true, 3}, and a SIGKILL gives {false, 9}. Any other status
// gives {false, 0}, which success() still rejects because exited is false.
ChildExit exit_of(int status) {
  if (WIFEXITED(status)) return {.exited = true, .code = WEXITSTATUS(status)};
  return {.exited = false, .code = WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// Owns both ends until they are swapped out, so an early return from spawn leaks neither.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    close_quietly(read);
    close_quietly(write);
  }
  std::expected<void, std::string> open() {
    int ends[2];
    // Close-on-exec is set as the pipe is made, so a program started by another thread at that
    // moment does not inherit an end and hold the pipe open.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    read = ends[0];
    write = ends[1];
    return {};
  }
};

}  // namespace

void ignore_broken_pipe_signal() {
  static std::once_flag once;
  // The setting covers the whole process, and the flag keeps later spawns from setting it again.
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const ChildCommand& command) {
  ignore_broken_pipe_signal();
  if (command.arguments.empty()) return std::unexpected(std::string("no program given"));
  Pipe input;
  Pipe output;
  Pipe error_output;
  // A given descriptor wins over ChildInput::Pipe. No input pipe exists then, and write_all
  // answers "no input pipe".
  const bool pipe_input = command.input == ChildInput::Pipe && !command.input_descriptor;
  if (pipe_input) {
    if (auto opened = input.open(); !opened) return std::unexpected(opened.error());
  }
  if (command.output == ChildOutput::Pipe) {
    if (auto opened = output.open(); !opened) return std::unexpected(opened.error());
  }
  if (command.error_output == ChildOutput::Pipe) {
    if (auto opened = error_output.open(); !opened) return std::unexpected(opened.error());
  }

  // The child performs these actions in the order they are added. The copies onto 0, 1 and 2 must
  // come before the close of everything from 3 up, which also closes the pipe ends they are copied
  // from.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (command.input_descriptor) {
    posix_spawn_file_actions_adddup2(&actions, *command.input_descriptor, STDIN_FILENO);
  } else if (pipe_input) {
    posix_spawn_file_actions_adddup2(&actions, input.read, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (command.output == ChildOutput::Pipe) {
    posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (command.error_output == ChildOutput::Pipe) {
    posix_spawn_file_actions_adddup2(&actions, error_output.write, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors opened elsewhere without close-on-exec (the webview's files and sockets among
  // them) stay here.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (command.working_folder) posix_spawn_file_actions_addchdir_np(&actions, command.working_folder->c_str());
  // The child starts with default signal handling, whatever this process ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The default set takes effect only with this flag. An ignored signal would otherwise stay
  // ignored across the exec.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // A copy, because argv needs writable char pointers and command is const.
  std::vector<std::string> arguments = command.arguments;
  std::vector<std::string> environment = child_environment(command.environment, command.inherit_environment);
  auto argv = pointers(arguments);
  auto envp = pointers(environment);
  pid_t pid = -1;
  // The path is used as given, without a search through PATH. The call returns its error number
  // rather than setting errno.
  const int failed = ::posix_spawn(&pid, arguments[0].c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return std::unexpected(system_text(failed));

  ChildProcess child;
  child.pid_ = pid;
  // Each swap leaves -1 in the Pipe, so its destructor closes just the child's end here. That lets
  // a read see the end of output once the child's side is closed.
  std::swap(child.input_, input.write);
  std::swap(child.output_, output.read);
  std::swap(child.error_output_, error_output.read);
  return child;
}

// The members start at -1 and empty, so the release inside the assignment finds nothing to do.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    input_ = std::exchange(other.input_, -1);
    output_ = std::exchange(other.output_, -1);
    error_output_ = std::exchange(other.error_output_, -1);
    // A moved-from optional would still hold a value, so it is emptied explicitly.
    exit_ = std::exchange(other.exit_, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  close_quietly(input_);
  close_quietly(output_);
  close_quietly(error_output_);
  // A child whose exit was collected is left alone. Otherwise the kill comes first, so the
  // blocking wait is not left to a child that would run on.
  if (pid_ > 0 && !exit_) {
    kill();
    (void)wait();
  }
  pid_ = -1;
}

// The caller now owns the descriptor and must close it. A second call gives -1, which the reading
// helpers treat as empty output.
int ChildProcess::take_output() { return std::exchange(output_, -1); }
int ChildProcess::take_error_output() { return std::exchange(error_output_, -1); }
// The child sees the end of its input only once this end is closed.
void ChildProcess::close_input() { close_quietly(input_); }

// Blocks while the pipe is full, so a child that answers as it reads needs its output drained
// meanwhile.
std::expected<void, std::string> ChildProcess::write_all(std::string_view bytes) {
  if (input_ < 0) return std::unexpected(std::string("no input pipe"));
  while (!bytes.empty()) {
    const ssize_t written = ::write(input_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (written == 0) return std::unexpected(std::string("write accepted no bytes"));
    // If 65536 of 100000 bytes were taken, the next round offers the remaining 34464.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<std::optional<ChildExit>, std::string> ChildProcess::try_wait() {
  // waitpid hands out an exit once, so later calls answer from the stored one.
  if (exit_) return exit_;
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return std::unexpected(system_text(errno));
  // Zero from WNOHANG means the child is still running.
  if (done == 0) return std::optional<ChildExit>{};
  exit_ = exit_of(status);
  return exit_;
}

// Blocks until the child ends, then stores the exit for try_wait and kill.
std::expected<ChildExit, std::string> ChildProcess::wait() {
  if (exit_) return *exit_;
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return std::unexpected(system_text(errno));
  exit_ = exit_of(status);
  return *exit_;
}

void ChildProcess::kill() {
  // The id must be positive, as kill with -1 would signal every process it may, and uncollected,
  // as a reaped id can be given to another process.
  if (pid_ > 0 && !exit_) (void)::kill(pid_, SIGKILL);
}

std::string stderr_detail(std::string_view bytes) {
  const std::string text = utf8::sanitize(bytes);
  // Trimming first keeps a final newline from making the last line empty: "warning: a\nfatal: b\n"
  // gives "fatal: b".
  const std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty()) return "unknown error";
  const std::size_t newline = trimmed.rfind('\n');
  std::string_view line = newline == std::string_view::npos ? trimmed : trimmed.substr(newline + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

namespace {

// Reads through an 8192-byte buffer until the end, the first read error, or until take (handed
// each chunk, and first an empty one) answers that it wants no more bytes; then closes.
template <class Take>
void read_and_close(int descriptor, Take take) {
  if (descriptor < 0) return;
  std::array<char, 8192> buffer;
  // The empty first call asks how much is wanted before anything is read.
  for (std::size_t wanted = take(std::string_view()); wanted > 0;) {
    const ssize_t got = ::read(descriptor, buffer.data(), std::min(buffer.size(), wanted));
    if (got < 0 && errno == EINTR) continue;
    // An error ends the loop as the end does, so callers keep what came before it.
    if (got <= 0) break;
    wanted = take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  ::close(descriptor);
}

constexpr std::size_t kNoBound = std::numeric_limits<std::size_t>::max();

}  // namespace

std::string read_all_and_close(int descriptor) {
  std::string out;
  read_and_close(descriptor, [&](std::string_view chunk) {
    out.append(chunk);
    return kNoBound;
  });
  return out;
}

BoundedOutput read_up_to_and_close(int descriptor, std::size_t limit) {
  BoundedOutput out;
  read_and_close(descriptor, [&](std::string_view chunk) {
    out.text.append(chunk);
    // One byte past the limit is requested to tell "exactly full" from "too much". With limit 10
    // the first request is 11; after 4 bytes it is 7, and 11 bytes in all stop the reading.
    return out.text.size() <= limit ? limit + 1 - out.text.size() : 0;
  });
  out.overflowed = out.text.size() > limit;
  return out;
}

std::string read_tail_and_close(int descriptor, std::size_t keep) {
  std::string out;
  read_and_close(descriptor, [&](std::string_view chunk) {
    out.append(chunk);
    // Cutting only past twice keep avoids shifting the text on every chunk. With keep 100, 150
    // bytes stay until the final cut, while 250 are cut to 100 at once.
    if (out.size() > 2 * keep) out.erase(0, out.size() - keep);
    return kNoBound;
  });
  if (out.size() > keep) out.erase(0, out.size() - keep);
  return out;
}

std::expected<FinishedChild, std::string> run_to_end(ChildCommand command) {
  // An input_descriptor set by the caller still takes precedence over this.
  command.input = ChildInput::Null;
  command.output = ChildOutput::Pipe;
  command.error_output = ChildOutput::Pipe;
  auto child = ChildProcess::spawn(command);
  if (!child) return std::unexpected(child.error());
  FinishedChild finished;
  // Both pipes are drained at once, so a child filling one of them never stalls.
  std::thread errors(
      [&, descriptor = child->take_error_output()] { finished.error_output = read_all_and_close(descriptor); });
  finished.output = read_all_and_close(child->take_output());
  // The threads fill separate members of finished, so no lock is needed, but the join must come
  // before finished is returned.
  errors.join();
  auto exit = child->wait();
  if (!exit) return std::unexpected(exit.error());
  // A failing status or a signal is no error of this function; callers check finished.exit.
  finished.exit = *exit;
  return finished;
}

}  // namespace ferrowhistle::platform
