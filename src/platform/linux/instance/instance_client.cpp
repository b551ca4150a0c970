#include "platform/linux/instance/instance_client.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/instance/starting_program.h"
#include "platform/shortcut_command_line.h"

extern char** environ;

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How often a program on its way is looked for at its lock: it opens its socket a moment after it
// took the lock, and a press at launch waits for nothing longer. Whether it still runs is asked
// less often, since that reads every process's details.
constexpr auto kLockPoll = std::chrono::milliseconds(2);
constexpr auto kStartPoll = std::chrono::milliseconds(50);
constexpr std::string_view kStartedNoAnswer = "Ferrowhistle was started but did not answer.";
constexpr std::string_view kHelpArgument = "--help";
constexpr std::string_view kNotDoneUnsaid = "Ferrowhistle did not do it and did not say why; its log may.";

std::optional<InstanceRequest> requested(std::span<const std::string_view> arguments) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == kToggleRecordingArgument) return InstanceRequest::ToggleRecording;
  if (arguments[0] == kQuickRecallArgument) return InstanceRequest::QuickRecall;
  if (arguments[0] == kShowArgument) return InstanceRequest::Show;
  return std::nullopt;
}

std::chrono::milliseconds left_until(Clock::time_point until) {
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()));
}

// The program, started in a session of its own (it outlives this client and the desktop's
// shortcut runner) with nothing of this client's open files; for an action other than showing
// its window, in the tray, so that the program the user was typing into keeps the focus.
std::expected<pid_t, std::string> start_program(const fs::path& program, InstanceRequest request) {
  std::vector<std::string> owned{program.string()};
  if (request != InstanceRequest::Show) owned.emplace_back(kBackgroundArgument);
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::unexpected(std::string(std::strerror(failed)));
  return child;
}

// How a started program ended, when it has.
std::optional<int> ended(pid_t child) {
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(child, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != child) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One line of the client's, with its newline.
void tell(const ClientLines& to, std::string_view text) { to(std::string(text) + '\n'); }

// What the program did with `request`, in a sentence.
std::string said_of(const InstanceAnswer& answer, InstanceRequest request) {
  switch (answer.outcome) {
    case Outcome::RecordingStarted:
      return "Recording started.";
    case Outcome::RecordingStopped:
      return "Recording stopped.";
    case Outcome::NotDone:
      return answer.reason.empty() ? std::string(kNotDoneUnsaid) : answer.reason;
    case Outcome::Shown:
      break;
  }
  return request == InstanceRequest::QuickRecall ? "Quick Recall is shown." : "Ferrowhistle's window is shown.";
}

// The answer to one request, told as this client's exit status: what the program did on `said`,
// or why it did not on `errors`. Every status says something.
int told(const std::expected<std::optional<InstanceAnswer>, RequestFailure>& sent, InstanceRequest request,
         std::string_view none_running, const ClientLines& said, const ClientLines& errors) {
  if (!sent) {
    tell(errors, sent.error().text.empty() ? kNoAnswerText : std::string_view(sent.error().text));
    return 1;
  }
  if (!*sent) {
    tell(errors, none_running.empty() ? kStartedNoAnswer : none_running);
    return 1;
  }
  const std::string sentence = said_of(**sent, request);
  if ((*sent)->outcome == Outcome::NotDone) {
    tell(errors, sentence);
    return 1;
  }
  tell(said, sentence);
  return 0;
}

class ProgramStart {
 public:
  ProgramStart(InstanceRequest request, const ClientPlaces& places, const ClientWaits& waits, const ClientLines& said,
               const ClientLines& errors)
      : request_(request),
        places_(places),
        waits_(waits),
        said_(said),
        errors_(errors),
        until_(Clock::now() + waits.start) {}

  int run() {
    auto start_lock = open_lock_file(instance_start_lock_path(places_.socket));
    if (!start_lock) {
      tell(errors_, start_lock.error());
      return 1;
    }
    // Another client pressed a moment earlier may be starting the program: its socket answers
    // this client too once it opened.
    while (!take_lock(start_lock->get())) {
      if (lock_held(instance_lock_path(places_.socket))) return ask_started();
      if (Clock::now() >= until_) return did_not_answer();
      std::this_thread::sleep_for(kLockPoll);
    }
    // Started and answering since this client last asked?
    if (lock_held(instance_lock_path(places_.socket))) return ask_started();
    // Started by someone else (the autostart at login) and still on its way to the lock: that one
    // answers, and no second program starts.
    while (process_running(places_.program)) {
      for (const auto look_again = Clock::now() + kStartPoll; Clock::now() < look_again;) {
        if (lock_held(instance_lock_path(places_.socket))) return ask_started();
        if (Clock::now() >= until_) return did_not_answer();
        std::this_thread::sleep_for(kLockPoll);
      }
    }
    if (lock_held(instance_lock_path(places_.socket))) return ask_started();
    const auto child = start_program(places_.program, request_);
    if (!child) {
      tell(errors_, "Ferrowhistle could not be started: " + child.error() + ".");
      return 1;
    }
    while (!lock_held(instance_lock_path(places_.socket))) {
      if (const auto status = ended(*child)) {
        tell(errors_, "Ferrowhistle could not be started: it ended with status " + std::to_string(*status) + ".");
        return 1;
      }
      if (Clock::now() >= until_) return did_not_answer();
      std::this_thread::sleep_for(kLockPoll);
    }
    return ask_started();
  }

 private:
  // The program holds its lock: it opens its socket in a moment and answers once it is set up.
  int ask_started() {
    const auto left = left_until(until_);
    const auto sent = request_answer(places_.socket, request_, InstanceWaits{left, left});
    if (!sent && sent.error().kind == RequestFailure::Kind::NoAnswer) return did_not_answer();
    return told(sent, request_, kStartedNoAnswer, said_, errors_);
  }

  int did_not_answer() {
    tell(errors_, kStartedNoAnswer);
    return 1;
  }

  InstanceRequest request_;
  const ClientPlaces& places_;
  const ClientWaits& waits_;
  const ClientLines& said_;
  const ClientLines& errors_;
  Clock::time_point until_;
};

}  // namespace

int run_instance_client(std::span<const std::string_view> arguments, const ClientPlaces& places,
                        const ClientWaits& waits, const ClientLines& said, const ClientLines& errors) {
  if (arguments.size() == 1 && arguments[0] == kHelpArgument) {
    tell(said, kClientUsage);
    return 0;
  }
  const auto request = requested(arguments);
  if (!request) {
    tell(errors, kClientUsage);
    return 2;
  }
  const auto sent = request_answer(places.socket, *request, waits.running);
  if (!sent || *sent) return told(sent, *request, "", said, errors);
  return ProgramStart(*request, places, waits, said, errors).run();
}

}  // namespace ferrowhistle::platform
