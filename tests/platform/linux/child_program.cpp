#include "child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace ferrowhistle::testing {

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments) {
  int fds[2];
  if (::pipe(fds) != 0) return;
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
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

PrivateSessionBus::PrivateSessionBus() : daemon_("dbus-daemon", {"--session", "--nofork", "--print-address=1"}) {
  if (daemon_.first_line()) ::setenv("DBUS_SESSION_BUS_ADDRESS", daemon_.first_line()->c_str(), 1);
}

}  // namespace ferrowhistle::testing
