// One program per user and edition: the first launch takes the lock and the socket (owner-only), a
// later one has the running program show itself (or toggle recording, or open Quick Recall), a
// socket left by a program that died is taken over, a planted file lets no second program in, a
// client that sends nothing or too much holds nothing up, a request whose client stopped waiting is
// dropped unrun, and the socket goes with the program.
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>

#include <poll.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/sanitizer_slowdown.h"
#include "support/temp_folder.h"

namespace ferrowhistle::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() : application_(argc_, argv_), socket_(temp_.path() / "com.ferrowhistle.insurance.instance") {}

  int argc_ = 1;
  char name_[16] = "instance_test";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication application_;
  test::TempFolder temp_;
  fs::path socket_;
};

std::unique_ptr<InstanceListener> first(const fs::path& socket) {
  auto claim = claim_instance(socket);
  EXPECT_TRUE(claim);
  if (!claim || !std::holds_alternative<FirstInstance>(*claim)) return nullptr;
  return std::move(std::get<FirstInstance>(*claim).listener);
}

TEST_F(SingleInstanceTest, ASecondLaunchHasTheRunningProgramShowItself) {
  auto listener = first(socket_);
  ASSERT_NE(listener, nullptr);
  struct stat info {};
  ASSERT_EQ(::lstat(socket_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0077, 0u);

  std::atomic<int> shown = 0;
  listener->start([&shown](std::shared_ptr<ClientRequest> request) {
    shown += request->request() == InstanceRequest::Show ? 1 : 100;
    request->answer({platform::Outcome::Shown, {}});
  });
  const auto claim = claim_instance(socket_);
  ASSERT_TRUE(claim);
  EXPECT_TRUE(std::holds_alternative<OtherInstanceShown>(*claim));
  EXPECT_EQ(shown, 1);

  listener.reset();
  EXPECT_FALSE(fs::exists(socket_));
}

TEST_F(SingleInstanceTest, TakesOverTheSocketOfAProgramThatDied) {
  // Bound and closed without removing the file, as a crash leaves it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  EXPECT_NE(first(socket_), nullptr);
}

TEST_F(SingleInstanceTest, LeavesAFileThatIsNoSocketAlone) {
  std::ofstream(socket_) << "not a socket";
  auto claim = claim_instance(socket_);
  ASSERT_TRUE(claim);
  ASSERT_TRUE(std::holds_alternative<FirstInstance>(*claim));
  EXPECT_EQ(std::get<FirstInstance>(*claim).listener, nullptr);
  EXPECT_TRUE(fs::is_regular_file(socket_));
}

// Waits short enough for a test, long enough for a loaded machine to answer.
constexpr InstanceWaits kTestWaits{.answer = 5'000ms, .settle = 300ms};

TEST_F(SingleInstanceTest, APlantedFileLetsNoSecondProgramIn) {
  // Planted before the first program: it runs without a socket, but holds the lock.
  std::ofstream(socket_) << "planted";
  auto running = claim_instance(socket_, kTestWaits);
  ASSERT_TRUE(running && std::holds_alternative<FirstInstance>(*running));
  auto second = claim_instance(socket_, kTestWaits);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Ferrowhistle cannot open its socket: " + socket_.string() +
                                " is a file. Move it away, then start Ferrowhistle again.");
  running = std::unexpected(std::string("ended"));

  // Planted over the socket of a running program.
  fs::remove(socket_);
  auto listener = first(socket_);
  ASSERT_NE(listener, nullptr);
  fs::remove(socket_);
  std::ofstream(socket_) << "planted";
  EXPECT_FALSE(claim_instance(socket_, kTestWaits));
  EXPECT_FALSE(send_instance_request(socket_, InstanceRequest::ToggleRecording, kTestWaits));

  // A planted lock file that is no regular file is refused, not followed.
  listener.reset();
  fs::remove(socket_);
  fs::remove(instance_lock_path(socket_));
  fs::create_symlink(temp_.path() / "elsewhere", instance_lock_path(socket_));
  const auto through_link = claim_instance(socket_, kTestWaits);
  ASSERT_FALSE(through_link);
  EXPECT_NE(through_link.error().find("lock file"), std::string::npos);
  EXPECT_FALSE(fs::exists(temp_.path() / "elsewhere"));
}

// Whatever is at the socket's place that is no socket of the user's stays as it is; the first
// program runs without a socket and says why, and a later launch says the same at once instead of
// waiting for an answer that cannot come.
TEST_F(SingleInstanceTest, SomethingAtTheSocketsPlaceIsNamedAndLeftAlone) {
  const struct {
    const char* words;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> still_there;
  } cases[] = {
      {"a file", [](const fs::path& place) { std::ofstream(place) << "notes"; },
       [](const fs::path& place) { return fs::is_regular_file(fs::symlink_status(place)); }},
      {"a folder", [](const fs::path& place) { fs::create_directory(place); },
       [](const fs::path& place) { return fs::is_directory(fs::symlink_status(place)); }},
      {"a link that leads nowhere", [this](const fs::path& place) { fs::create_symlink(temp_.path() / "gone", place); },
       [](const fs::path& place) { return fs::is_symlink(fs::symlink_status(place)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    c.make(socket_);
    const std::string sentence = "Ferrowhistle cannot open its socket: " + socket_.string() + " is " + c.words +
                                 ". Move it away, then start Ferrowhistle again.";
    EXPECT_EQ(platform::socket_place_taken(socket_), sentence);
    auto running = claim_instance(socket_);
    ASSERT_TRUE(running && std::holds_alternative<FirstInstance>(*running));
    auto& first_program = std::get<FirstInstance>(*running);
    EXPECT_EQ(first_program.listener, nullptr);
    EXPECT_EQ(first_program.no_socket_reason, sentence);

    const auto began = std::chrono::steady_clock::now();
    const auto second = claim_instance(socket_, InstanceWaits{.answer = 60s, .settle = 60s});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), sentence);
    const auto asked =
        send_instance_request(socket_, InstanceRequest::Show, InstanceWaits{.answer = 60s, .settle = 60s});
    ASSERT_FALSE(asked);
    EXPECT_EQ(asked.error(), sentence);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "told at once, not at the 60 s deadlines";

    running = std::unexpected(std::string("ended"));
    EXPECT_TRUE(c.still_there(socket_));
    fs::remove(socket_);
  }
  // A socket of the user's own is none of these: one left by a program that died is taken over.
  EXPECT_FALSE(platform::socket_place_taken(socket_));
}

TEST_F(SingleInstanceTest, EachRequestReachesItsHandlerAndNoProgramIsNoProgram) {
  EXPECT_EQ(send_instance_request(socket_, InstanceRequest::ToggleRecording, kTestWaits), false);

  auto listener = first(socket_);
  ASSERT_NE(listener, nullptr);
  // The handler runs on the listener's own thread: nothing here serves the window thread.
  std::mutex mutex;
  std::vector<InstanceRequest> seen;
  listener->start([&](std::shared_ptr<ClientRequest> request) {
    {
      const std::lock_guard lock(mutex);
      seen.push_back(request->request());
    }
    request->answer(request->request() == InstanceRequest::ToggleRecording
                        ? platform::InstanceAnswer{platform::Outcome::NotDone, "Already recording"}
                        : platform::InstanceAnswer{platform::Outcome::Shown, {}});
  });
  const InstanceRequest requests[] = {InstanceRequest::ToggleRecording, InstanceRequest::ToggleRecording,
                                      InstanceRequest::QuickRecall, InstanceRequest::Show};
  for (const auto request : requests) EXPECT_EQ(send_instance_request(socket_, request, kTestWaits), true);
  {
    const std::lock_guard lock(mutex);
    EXPECT_EQ(seen, std::vector<InstanceRequest>(std::begin(requests), std::end(requests)));
  }
  const auto answered = platform::request_answer(socket_, InstanceRequest::ToggleRecording, kTestWaits);
  ASSERT_TRUE(answered && *answered);
  EXPECT_EQ(**answered, (platform::InstanceAnswer{platform::Outcome::NotDone, "Already recording"}));
}

int connect_to(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// The end of a connection the program closed, waited for within a deadline; false when it stayed open.
bool closed_by_program(int fd) {
  pollfd entry{fd, POLLIN, 0};
  char byte = 0;
  // A connection closed with its data unread ends in a reset instead.
  return ::poll(&entry, 1, 10'000) == 1 && ::recv(fd, &byte, 1, 0) <= 0;
}

TEST_F(SingleInstanceTest, SilentOrHostileClientsHoldNothingUp) {
  auto listener = first(socket_);
  ASSERT_NE(listener, nullptr);
  std::atomic<int> shown = 0;
  listener->start([&shown](std::shared_ptr<ClientRequest> request) {
    ++shown;
    request->answer({platform::Outcome::Shown, {}});
  });

  // Clients that send nothing, a line too long, a request never ended, and more than one line.
  std::vector<int> silent;
  for (int i = 0; i < 6; ++i) silent.push_back(connect_to(socket_));
  const std::string hostile[] = {std::string(100'000, 'x'), "show", "show\nshow\n", "show 1 2\nshow\n"};
  std::vector<int> senders;
  for (const auto& text : hostile) {
    senders.push_back(connect_to(socket_));
    (void)::send(senders.back(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // A launch now is answered while they wait, sooner than any one of them may take (an instrumented
  // build only answers at all): the window thread never waits on them.
  constexpr InstanceWaits kQuick{.answer = 900ms * test::kSanitizerSlowdown, .settle = 300ms};
  const auto claim = claim_instance(socket_, kQuick);
  ASSERT_TRUE(claim);
  EXPECT_TRUE(std::holds_alternative<OtherInstanceShown>(*claim));

  // Each of them is closed unanswered within its deadline, none ran anything.
  for (const int fd : senders) EXPECT_TRUE(closed_by_program(fd));
  for (const int fd : silent) EXPECT_TRUE(closed_by_program(fd));
  EXPECT_EQ(shown, 1);
  for (const int fd : senders) ::close(fd);
  for (const int fd : silent) ::close(fd);
}

// Everything the program sends on a connection until it closes it, waited for within a deadline.
std::string whole_answer_on(int fd) {
  std::string answer;
  char buffer[256];
  pollfd entry{fd, POLLIN, 0};
  while (::poll(&entry, 1, 10'000) == 1) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return answer;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  return answer + "(not closed in time)";
}

// A line this version does not read (the client of an earlier version after an update while the
// program ran, or anything else) is answered that Ferrowhistle needs a restart, and logged, where
// the control characters it may hold are shown as "?"; nothing runs.
TEST_F(SingleInstanceTest, ALineOfAnotherVersionIsAnsweredThatARestartIsNeeded) {
  ferrowhistle::testing::LogCapture log;
  auto listener = first(socket_);
  ASSERT_NE(listener, nullptr);
  std::atomic<int> ran = 0;
  listener->start([&ran](std::shared_ptr<ClientRequest> request) {
    ++ran;
    request->answer({platform::Outcome::Shown, {}});
  });
  const std::string restart =
      platform::answer_line({platform::Outcome::NotDone, std::string(platform::kRestartToAnswerText)});
  const std::string lines[] = {"toggle-recording\n", "quick-recall\n", "show\n",
                               "show 1 2 3\n",       "format disk\n",  "\x1b[2Jx\n"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const int fd = connect_to(socket_);
    ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    EXPECT_EQ(whole_answer_on(fd), restart);
    ::close(fd);
  }
  EXPECT_EQ(platform::parse_answer_line(restart),
            (platform::InstanceAnswer{platform::Outcome::NotDone, std::string(platform::kRestartToAnswerText)}));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(log.count_containing("needs a restart"), std::size(lines)) << log.text();
  EXPECT_EQ(log.count_containing("(\"toggle-recording\")"), 1u) << log.text();
  EXPECT_EQ(log.count_containing("(\"?[2Jx\")"), 1u) << log.text();
}

// A request sent, as a client does, with its deadline `waits` after `sent`; the connection.
int send_request(const fs::path& socket, InstanceRequest request, std::chrono::steady_clock::time_point sent,
                 std::chrono::milliseconds waits) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  const auto line = platform::request_line({request, sent, sent + waits});
  EXPECT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
  return fd;
}

std::string answer_on(int fd) {
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, 10'000) != 1) return "(none in time)";
  char answer[64] = {};
  const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
  return std::string(answer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
}

// Presses while the program is still starting (its socket open, nothing reading it yet): none is
// lost, each is answered, and they run in the order they came.
TEST_F(SingleInstanceTest, RequestsBeforeTheProgramListensWaitAndRunInOrder) {
  auto listener = first(socket_);
  ASSERT_NE(listener, nullptr);
  std::vector<InstanceRequest> sent;
  std::vector<int> waiting;
  for (int i = 0; i < 20; ++i) {
    sent.push_back(i % 3 == 0 ? InstanceRequest::QuickRecall : InstanceRequest::ToggleRecording);
    waiting.push_back(send_request(socket_, sent.back(), std::chrono::steady_clock::now(), 60s));
  }

  std::mutex mutex;
  std::vector<InstanceRequest> seen;
  listener->start([&](std::shared_ptr<ClientRequest> request) {
    {
      const std::lock_guard lock(mutex);
      seen.push_back(request->request());
    }
    request->answer({platform::Outcome::RecordingStarted, {}});
  });
  for (const int fd : waiting) {
    EXPECT_EQ(answer_on(fd), "started\n");
    ::close(fd);
  }
  const std::lock_guard lock(mutex);
  EXPECT_EQ(seen, sent);
}

// Presses nobody waits for any more, as a program stopped (SIGSTOP) and continued finds them: one
// whose deadline passed and one whose client closed the connection are dropped and logged, unrun;
// the one still waited for runs.
TEST_F(SingleInstanceTest, ARequestWhoseClientStoppedWaitingIsDroppedUnrun) {
  ferrowhistle::testing::LogCapture log;
  auto listener = first(socket_);
  ASSERT_NE(listener, nullptr);
  const auto now = std::chrono::steady_clock::now();
  const int late = send_request(socket_, InstanceRequest::ToggleRecording, now - 61s, 60s);
  const int gone = send_request(socket_, InstanceRequest::ToggleRecording, now, 60s);
  ::close(gone);
  const int wanted = send_request(socket_, InstanceRequest::QuickRecall, now, 60s);

  std::mutex mutex;
  std::vector<InstanceRequest> seen;
  listener->start([&](std::shared_ptr<ClientRequest> request) {
    {
      const std::lock_guard lock(mutex);
      seen.push_back(request->request());
    }
    request->answer({platform::Outcome::Shown, {}});
  });
  EXPECT_EQ(answer_on(wanted), "shown\n");
  EXPECT_TRUE(closed_by_program(late));
  ::close(late);
  ::close(wanted);
  // Read in the order they came: both were dropped before the last one ran.
  EXPECT_EQ(log.count_containing("Dropped a request nobody waits for: toggle-recording, sent 61"), 1u) << log.text();
  EXPECT_EQ(log.count_containing("Dropped a request nobody waits for: toggle-recording, sent"), 2u) << log.text();
  EXPECT_EQ(log.count_containing("its client is gone"), 1u) << log.text();
  const std::lock_guard lock(mutex);
  EXPECT_EQ(seen, std::vector<InstanceRequest>{InstanceRequest::QuickRecall});

  // A request that waited for a thread until its deadline passed is not run either.
  ClientRequest expired({InstanceRequest::Show, now - 2s, now - 1s}, platform::UniqueFd(::dup(0)));
  EXPECT_FALSE(expired.still_wanted());
}

TEST_F(SingleInstanceTest, TheSocketLivesInAPrivateRuntimeFolderOnly) {
  const fs::path runtime = temp_.path() / "runtime";
  const fs::path data = temp_.path() / "data";
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(instance_socket_path("com.ferrowhistle.insurance", data), runtime / "com.ferrowhistle.insurance.instance");

  // A runtime folder others may write to is passed over for the edition's data folder.
  ::chmod(runtime.c_str(), 0777);
  EXPECT_EQ(instance_socket_path("com.ferrowhistle.insurance", data), data / "com.ferrowhistle.insurance.instance");
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace ferrowhistle::shell
