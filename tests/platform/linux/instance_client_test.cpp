// The command-line client against the real socket and lock files: a program that holds the socket
// but never answers, one that holds its lock but never opens the socket, a program it starts that
// never answers, one that cannot start, and arguments it does not take. Every wait ends at its
// deadline with a sentence and a non-zero status.
#include "platform/linux/instance/instance_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr ClientWaits kShortWaits{.running = {.answer = 300ms, .settle = 300ms}, .start = 1'500ms};

struct Outcome {
  int status;
  std::string said;
  Clock::duration took;
};

class InstanceClientTest : public ::testing::Test {
 protected:
  Outcome run(std::vector<std::string_view> arguments, const fs::path& program = "/nonexistent/ferrowhistle") {
    std::ostringstream errors;
    const auto began = Clock::now();
    const int status = run_instance_client(arguments, {socket_, program}, kShortWaits, errors);
    return {status, errors.str(), Clock::now() - began};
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
    const Outcome outcome = run({"--toggle-recording"});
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
    std::ostringstream errors;
    const auto began = Clock::now();
    const std::vector<std::string_view> arguments = {"--show"};
    const int status = run_instance_client(arguments, {socket_, "/nonexistent/ferrowhistle"}, kLongWaits, errors);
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

  const Outcome outcome = run({"--quick-recall"}, program);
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
    const Outcome outcome = run({"--toggle-recording"}, one.program);
    EXPECT_EQ(outcome.status, 1) << one.program;
    EXPECT_EQ(outcome.said, one.said);
  }
}

TEST_F(InstanceClientTest, TakesOneKnownActionAndNothingElse) {
  for (const auto& arguments : std::vector<std::vector<std::string_view>>{
           {}, {"--toggle"}, {"--toggle-recording", "--quick-recall"}, {"toggle-recording"}}) {
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.said, std::string(kClientUsage) + "\n");
  }
  EXPECT_FALSE(fs::exists(instance_start_lock_path(socket_))) << "nothing was started";
}

}  // namespace
}  // namespace ferrowhistle::platform
