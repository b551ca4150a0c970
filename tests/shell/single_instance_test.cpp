// One program per user and edition: the first launch takes the socket (owner-only), a later one
// has the running program show itself, a socket left by a program that died is taken over, and
// the socket goes with the program.
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstring>
#include <fstream>
#include <future>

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

  int shown = 0;
  listener->start([&shown] { ++shown; });
  auto second = std::async(std::launch::async, [this] { return claim_instance(socket_); });
  while (second.wait_for(1ms) != std::future_status::ready) QCoreApplication::processEvents();
  const auto claim = second.get();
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
