// The command-line client against the real socket and lock files: a program that holds the socket
// but never answers, one that holds its lock but never opens the socket, a program it starts that
// never answers, one that cannot start, and arguments it does not take. Every wait ends at its
// deadline with a sentence and a non-zero status.
#include "platform/linux/instance/instance_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr ClientWaits kShortWaits{.running = {.answer = 300ms, .settle = 300ms}, .start = 1'500ms};

struct Ran {
  int status;
  std::string said;  // on the error stream
  Clock::duration took;
  std::string told;  // on the output stream
};

class InstanceClientTest : public ::testing::Test {
 protected:
  Ran run(std::vector<std::string_view> arguments, const fs::path& program = "/nonexistent/ferrowhistle") {
    std::ostringstream told;
    std::ostringstream errors;
    const auto began = Clock::now();
    const int status = run_instance_client(arguments, {socket_, program}, kShortWaits, told, errors);
    return {status, errors.str(), Clock::now() - began, told.str()};
  }

  // A program that took the lock; with `listening`, also the socket, whose connections it never
  // reads or answers (they wait in the system's queue).
  void hold_instance(bool listening) {
    auto lock = open_lock_file(instance_lock_path(socket_));
    ASSERT_TRUE(lock) << lock.error();
    ASSERT_TRUE(take_lock(lock->get()));
    held_lock_ = std::move(*lock);
    if (!listening) return;
    held_socket_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(held_socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(held_socket_.get(), 8), 0);
  }

  test::TempFolder temp_;
  fs::path socket_ = temp_.path() / "com.ferrowhistle.insurance.instance";
  UniqueFd held_lock_;
  UniqueFd held_socket_;
};

TEST_F(InstanceClientTest, ARunningProgramThatNeverAnswersIsReportedAtTheDeadline) {
  for (const bool listening : {true, false}) {
    SCOPED_TRACE(listening ? "socket open, no answer" : "lock held, no socket");
    held_socket_ = UniqueFd();
    held_lock_ = UniqueFd();
    fs::remove(socket_);
    hold_instance(listening);
    const Ran outcome = run({"--toggle-recording"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.said, "Ferrowhistle is already running but did not answer.\n");
    EXPECT_LT(outcome.took, 5s) << "the answer and settle waits are 300 ms each";
  }
}

// A program that runs without its socket because something else is at its place: the client names
// that thing at once, with its waits still far from their ends.
TEST_F(InstanceClientTest, SomethingAtTheSocketsPlaceIsNamedAtOnce) {
  const struct {
    const char* words;
    std::function<void()> make;
  } cases[] = {
      {"a file", [this] { std::ofstream(socket_) << "notes"; }},
      {"a folder", [this] { fs::create_directory(socket_); }},
      {"a link that leads nowhere", [this] { fs::create_symlink(temp_.path() / "gone", socket_); }},
  };
  hold_instance(false);
  constexpr ClientWaits kLongWaits{.running = {.answer = 60s, .settle = 60s}, .start = 60s};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    c.make();
    std::ostringstream told;
    std::ostringstream errors;
    const auto began = Clock::now();
    const std::vector<std::string_view> arguments = {"--show"};
    const int status = run_instance_client(arguments, {socket_, "/nonexistent/ferrowhistle"}, kLongWaits, told, errors);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors.str(), "Ferrowhistle cannot open its socket: " + socket_.string() + " is " + c.words +
                                ". Move it away, then start Ferrowhistle again.\n");
    EXPECT_LT(Clock::now() - began, 10s);
    fs::remove(socket_);
  }
}

TEST_F(InstanceClientTest, AProgramItStartedThatNeverAnswersIsReportedAtTheStartDeadline) {
  // Takes the program's lock and keeps it, but opens no socket; says how it was started.
  const fs::path arguments = temp_.path() / "arguments";
  const fs::path pid = temp_.path() / "pid";
  const fs::path program = temp_.path() / "ferrowhistle";
  std::ofstream(program) << "#!/bin/sh\necho $$ > '" << pid.string() << "'\necho \"$@\" > '" << arguments.string()
                         << "'\nexec flock '" << instance_lock_path(socket_).string() << "' sleep 600\n";
  fs::permissions(program, fs::perms::owner_all);

  const Ran outcome = run({"--quick-recall"}, program);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.said, "Ferrowhistle was started but did not answer.\n");
  EXPECT_LT(outcome.took, 10s);
  // Started in the tray, for an action.
  std::string given;
  std::getline(std::ifstream(arguments), given);
  EXPECT_EQ(given, "--background");
  EXPECT_TRUE(lock_held(instance_lock_path(socket_))) << "the started program outlives the client";

  // The stand-in runs in a session of its own, as the real program does: ended with its group.
  pid_t group = 0;
  std::ifstream(pid) >> group;
  ASSERT_GT(group, 0);
  EXPECT_EQ(::getsid(group), group);
  ::kill(-group, SIGKILL);
}

TEST_F(InstanceClientTest, AProgramThatCannotStartIsReported) {
  const fs::path ending = temp_.path() / "ferrowhistle";
  std::ofstream(ending) << "#!/bin/sh\nexit 3\n";
  fs::permissions(ending, fs::perms::owner_all);
  const struct {
    fs::path program;
    const char* said;
  } cases[] = {
      {temp_.path() / "missing", "Ferrowhistle could not be started: No such file or directory.\n"},
      {ending, "Ferrowhistle could not be started: it ended with status 3.\n"},
  };
  for (const auto& one : cases) {
    const Ran outcome = run({"--toggle-recording"}, one.program);
    EXPECT_EQ(outcome.status, 1) << one.program;
    EXPECT_EQ(outcome.said, one.said);
  }
}

// The running program, for one connection: reads the request line and answers `answer`. The line it
// read, once it was a whole request.
std::optional<RequestLine> answer_one(int listening, const InstanceAnswer& answer) {
  const UniqueFd client(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
  if (client.get() < 0) return std::nullopt;
  std::string line;
  char byte = 0;
  while (line.size() < kMaxRequestBytes && ::recv(client.get(), &byte, 1, 0) == 1) {
    line.push_back(byte);
    if (byte == '\n') break;
  }
  auto read = parse_request_line(line);
  if (read) (void)send_all(client.get(), answer_line(answer));
  return read;
}

// The client says what the program did: recording started or stopped, a window shown (status 0), or
// why it did not (status 1); its request carries when it was sent and how long the client waits for
// the answer.
TEST_F(InstanceClientTest, SaysWhatTheProgramDid) {
  const struct {
    std::string_view argument;
    InstanceRequest request;
    InstanceAnswer answer;
    int status;
    std::string told;
    std::string said;
  } cases[] = {
      {"--toggle-recording",
       InstanceRequest::ToggleRecording,
       {Outcome::RecordingStarted, {}},
       0,
       "Recording started.\n",
       ""},
      {"--toggle-recording",
       InstanceRequest::ToggleRecording,
       {Outcome::RecordingStopped, {}},
       0,
       "Recording stopped.\n",
       ""},
      {"--toggle-recording",
       InstanceRequest::ToggleRecording,
       {Outcome::NotDone, "Still finishing the last dictation.\nTry again."},
       1,
       "",
       "Still finishing the last dictation. Try again.\n"},
      {"--show", InstanceRequest::Show, {Outcome::Shown, {}}, 0, "Ferrowhistle's window is shown.\n", ""},
      {"--quick-recall", InstanceRequest::QuickRecall, {Outcome::Shown, {}}, 0, "Quick Recall is shown.\n", ""},
  };
  hold_instance(true);
  for (const auto& one : cases) {
    SCOPED_TRACE(one.told + one.said);
    auto program = std::async(std::launch::async, [&] { return answer_one(held_socket_.get(), one.answer); });
    const auto before = Clock::now();
    const Ran outcome = run({one.argument});
    const auto read = program.get();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->request, one.request);
    EXPECT_GE(read->sent + 1ms, std::chrono::time_point_cast<std::chrono::milliseconds>(before));
    EXPECT_EQ(read->deadline - read->sent, kShortWaits.running.answer);
    EXPECT_EQ(outcome.status, one.status);
    EXPECT_EQ(outcome.told, one.told);
    EXPECT_EQ(outcome.said, one.said);
  }
}

// A program of this user's on its way to the lock (the autostart at login) is waited for, not
// started again; one started with another home (another session's, a test's) keeps its lock
// elsewhere and is not waited for.
TEST_F(InstanceClientTest, WaitsOnlyForAProgramOfThisHomeOnItsWayToTheLock) {
  // The process must run the program's very file: a copy of sleep, which ends at once when the
  // client starts it with the program's arguments.
  const fs::path program = temp_.path() / "ferrowhistle";
  fs::copy_file("/usr/bin/sleep", program);
  const char* own = std::getenv("HOME");
  const struct {
    std::optional<std::string> home;
    std::string said;
  } cases[] = {
      {(temp_.path() / "another-home").string(), "Ferrowhistle could not be started: it ended with status 1.\n"},
      {own != nullptr ? std::optional<std::string>(own) : std::nullopt,
       "Ferrowhistle was started but did not answer.\n"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.home.value_or("no HOME"));
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (!std::string_view(*variable).starts_with("HOME=")) environment.emplace_back(*variable);
    }
    if (one.home) environment.push_back("HOME=" + *one.home);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::string seconds = "600";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    pid_t starting = 0;
    ASSERT_EQ(::posix_spawn(&starting, path.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    // posix_spawn returns once the new program replaced the child, before its environment is laid
    // out: until then /proc shows none, as of no program of this home.
    const fs::path laid_out = fs::path("/proc") / std::to_string(starting) / "environ";
    for (const auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::yield()) {
      std::ifstream shown(laid_out);
      if (shown.peek() != std::char_traits<char>::eof()) break;
    }

    const Ran outcome = run({"--toggle-recording"}, program);
    ::kill(starting, SIGKILL);
    ::waitpid(starting, nullptr, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.said, one.said);
  }
}

TEST(InstanceLines, RequestAndAnswerLinesReadBackAndNothingElseIsOne) {
  const RequestLine request{InstanceRequest::QuickRecall, Clock::time_point(123'456ms), Clock::time_point(183'456ms)};
  EXPECT_EQ(request_line(request), "quick-recall 123456 183456\n");
  const auto read = parse_request_line(request_line(request));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->request, request.request);
  EXPECT_EQ(read->sent, request.sent);
  EXPECT_EQ(read->deadline, request.deadline);
  for (const std::string_view line : {"show\n", "show 1\n", "show 1 2", "show 1 2 3\n", "show -1 2\n", "show x 2\n",
                                      "format 1 2\n", "toggle-recording 1 2\nshow 1 2\n"}) {
    EXPECT_FALSE(parse_request_line(line)) << line;
  }
  for (const InstanceAnswer& answer :
       {InstanceAnswer{Outcome::Shown, {}}, InstanceAnswer{Outcome::RecordingStarted, {}},
        InstanceAnswer{Outcome::RecordingStopped, {}},
        InstanceAnswer{Outcome::NotDone, "The microphone could not start."}}) {
    EXPECT_EQ(parse_answer_line(answer_line(answer)), answer) << answer_line(answer);
  }
  for (const std::string_view line : {"done\n", "shown", "not-done \n", "started\nstarted\n"}) {
    EXPECT_FALSE(parse_answer_line(line)) << line;
  }
}

TEST_F(InstanceClientTest, TakesOneKnownActionAndNothingElse) {
  for (const auto& arguments : std::vector<std::vector<std::string_view>>{
           {}, {"--toggle"}, {"--toggle-recording", "--quick-recall"}, {"toggle-recording"}}) {
    const Ran outcome = run(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.said, std::string(kClientUsage) + "\n");
  }
  EXPECT_FALSE(fs::exists(instance_start_lock_path(socket_))) << "nothing was started";
}

// Asked for its usage, the client answers it where output goes, as a success; anything after
// --help is a wrong argument again.
TEST_F(InstanceClientTest, HelpPrintsTheUsageOnTheOutputAndSucceeds) {
  const Ran helped = run({"--help"});
  EXPECT_EQ(helped.status, 0);
  EXPECT_EQ(helped.told, std::string(kClientUsage) + "\n");
  EXPECT_EQ(helped.said, "");
  const Ran wrong = run({"--help", "--show"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.said, std::string(kClientUsage) + "\n");
  EXPECT_FALSE(fs::exists(instance_start_lock_path(socket_))) << "nothing was started";
}

}  // namespace
}  // namespace ferrowhistle::platform
