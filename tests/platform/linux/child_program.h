#pragma once
// Another program for one test: started with its output on a pipe, its first line read (an
// address, a window id, "ready"), ended with the test.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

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

// A name the bus runs a command for on the first call to it.
struct BusService {
  std::string name;
  std::string command;
};

// The desktop's accessibility bus, started on demand as a desktop session starts it. Its settings
// (accessibility turned on) live in its memory, not in the user's desktop settings.
BusService accessibility_bus_service();

// A session bus of the test's own (DBUS_SESSION_BUS_ADDRESS is set to it while it lives). It starts
// on demand only the services given here, never those installed on the machine, which would answer
// in a stand-in's place. Set DISPLAY first: those services inherit the environment it started with.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const std::vector<BusService>& services = {});
  bool running() const { return daemon_ && daemon_->first_line().has_value(); }

 private:
  test::TempFolder folder_;
  std::optional<ChildProgram> daemon_;
};

}  // namespace ferrowhistle::testing
