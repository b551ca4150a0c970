/*
 * Runs helper programs for tests and reads the first line they print; a private session bus is one
 * such program, a dbus-daemon. Starting one forks and then blocks until a whole line arrives or
 * the output ends, so the line is final once the constructor returns. The bus writes its service
 * files and configuration before the daemon starts, then puts the printed address in this
 * process's environment, where clients and later children look for it.
 */
#include "child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ferrowhistle::testing {

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  // Built before the fork: in a child of a threaded process, allocating memory could hang on a
  // lock another thread held. The pointers borrow the caller's strings, which outlive execvp.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) ::dup2(null, STDIN_FILENO);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string line;
  char c = 0;
  // Ends at the line feed or at the end of the output; a last line without a line feed is dropped,
  // so "rea" leaves first_line_ empty.
  while (::read(fds[0], &c, 1) == 1) {
    if (c == '\n') {
      first_line_ = line;
      break;
    }
    line += c;
  }
  // The rest of its output is not read: a program that keeps printing gets its pipe closed.
  ::close(fds[0]);
}

ChildProgram::~ChildProgram() {
  // With -1, kill would signal every process the user may signal, so a failed start must stop
  // here.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

namespace {

std::string escaped_for_bus_config(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

BusService accessibility_bus_service() {
  return {"org.a11y.Bus", "/usr/bin/env GSETTINGS_BACKEND=memory " FW_ATSPI_BUS_LAUNCHER};
}

PrivateSessionBus::PrivateSessionBus(const std::vector<BusService>& services) {
  if (folder_.path().empty()) return;
  const auto service_folder = folder_.path() / "services";
  std::filesystem::create_directory(service_folder);
  // The services' runtime folder is the bus's own: without one, the accessibility bus of every
  // test running at once takes the same socket in the home folder, and programs of one test find
  // another test's bus.
  const auto runtime = folder_.path() / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  for (const BusService& service : services) {
    std::ofstream(service_folder / (service.name + ".service"))
        << "[D-BUS Service]\nName=" << service.name << "\nExec=/usr/bin/env XDG_RUNTIME_DIR=" << runtime.string() << " "
        << service.command << "\n";
  }
  // The standard session configuration without the machine's service folders.
  const auto config = folder_.path() / "session.conf";
  std::ofstream out(config);
  out << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
)";
  out << "  <listen>unix:dir=" << escaped_for_bus_config(folder_.path().string()) << "</listen>\n";
  out << "  <servicedir>" << escaped_for_bus_config(service_folder.string()) << "</servicedir>\n";
  out << "</busconfig>\n";
  // Flushed before the daemon starts, which could otherwise read a cut-off configuration.
  out.close();
  // --nofork keeps the daemon under the pid that the destructor ends; --print-address=1 makes the
  // address its first line of output.
  const std::vector<std::string> arguments = {"--config-file=" + config.string(), "--nofork", "--print-address=1"};
  daemon_.emplace("dbus-daemon", arguments);
  if (daemon_->first_line()) ::setenv("DBUS_SESSION_BUS_ADDRESS", daemon_->first_line()->c_str(), 1);
}

}  // namespace ferrowhistle::testing
