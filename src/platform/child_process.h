#pragma once
// A child process started without a shell, its arguments as separate entries, with pipes to the
// ends the caller asks for. The speaker-label worker, the package tools and the document reader
// run through it.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::platform {

// A write to a pipe whose reader has gone must show up as a failed write, never end the program.
// Safe to call any number of times.
void ignore_broken_pipe_signal();

enum class ChildInput { Null, Pipe };
enum class ChildOutput { Null, Pipe };

// The child gets its three standard descriptors and nothing else of this process's open files.
struct ChildCommand {
  std::vector<std::string> arguments;  // arguments[0] is the program's path
  // Added to (or replacing in) the inherited environment, or the whole environment when
  // inherit_environment is false.
  std::map<std::string, std::string> environment;
  bool inherit_environment = true;
  // Where the child starts; this process's working folder when none.
  std::optional<std::filesystem::path> working_folder;
  ChildInput input = ChildInput::Null;
  ChildOutput output = ChildOutput::Pipe;
  ChildOutput error_output = ChildOutput::Null;
  // When set, the child's standard input is this open descriptor (it stays open here).
  std::optional<int> input_descriptor;
};

// How a finished child ended.
struct ChildExit {
  bool exited = false;  // false when a signal ended it
  int code = 0;         // exit status, or the signal number
  bool success() const { return exited && code == 0; }
};

class ChildProcess {
 public:
  // The error is the system's text.
  static std::expected<ChildProcess, std::string> spawn(const ChildCommand& command);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills and reaps a child that still runs, so no zombie is left.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The parent's ends of the pipes; -1 when absent or taken.
  int input() const { return input_; }
  int take_output();
  int take_error_output();
  void close_input();

  // Writes all bytes, retrying interrupted and partial writes; the error is the system's text
  // ("write accepted no bytes" when the pipe takes nothing).
  std::expected<void, std::string> write_all(std::string_view bytes);

  // The exit once the child has ended, none while it runs; the error is the system's text.
  std::expected<std::optional<ChildExit>, std::string> try_wait();
  std::expected<ChildExit, std::string> wait();
  // SIGKILL unless the exit was already collected; a failure to signal is ignored.
  void kill();
  bool reaped() const { return exit_.has_value(); }

 private:
  ChildProcess() = default;
  void release();

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_output_ = -1;
  std::optional<ChildExit> exit_;
};

// Runs a command to its end with no input and both outputs captured.
struct FinishedChild {
  ChildExit exit;
  std::string output;
  std::string error_output;
};
std::expected<FinishedChild, std::string> run_to_end(ChildCommand command);

// The last line of a finished tool's trimmed standard error (invalid UTF-8 replaced, a trailing
// carriage return dropped), or "unknown error".
std::string stderr_detail(std::string_view bytes);

// Reads a descriptor to its end (or its first read error) through an 8192-byte buffer, then
// closes it.
std::string read_all_and_close(int descriptor);

// The same, but reading stops (and the descriptor is closed) once more than limit bytes came:
// then the text holds limit + 1 bytes and overflowed is set.
struct BoundedOutput {
  std::string text;
  bool overflowed = false;
};
BoundedOutput read_up_to_and_close(int descriptor, std::size_t limit);

// Reads to the end, keeping only the last `keep` bytes.
std::string read_tail_and_close(int descriptor, std::size_t keep);

}  // namespace ferrowhistle::platform
