#pragma once
// Another program for one test: started with its output on a pipe, its first line read (an
// address, a window id, "ready"), ended with the test.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ferrowhistle::testing {

class ChildProgram {
 public:
  ChildProgram(const std::string& program, const std::vector<std::string>& arguments);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // The first line the program printed (without its line feed); nothing when it ended first.
  const std::optional<std::string>& first_line() const { return first_line_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<std::string> first_line_;
};

// A session bus of the test's own (DBUS_SESSION_BUS_ADDRESS is set to it while it lives). Set
// DISPLAY first: the services it starts on demand inherit the environment it started with.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  bool running() const { return daemon_.first_line().has_value(); }

 private:
  ChildProgram daemon_;
};

}  // namespace ferrowhistle::testing
