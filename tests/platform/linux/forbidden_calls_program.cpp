// Confines itself as the document reading helper does, then tries each call the helper must not
// make and a few it needs, and prints one line per try: "<name> allowed" or "<name> refused", and
// the kernel's own account of the confinement.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "platform/linux/document_reader_confinement.h"

namespace {

void report(const char* name, bool succeeded) { std::cout << name << (succeeded ? " allowed\n" : " refused\n"); }

bool closes(int fd) {
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return EXIT_FAILURE;
  const std::string scratch = argv[1];
  if (!ferrowhistle::platform::confine_document_reader()) return EXIT_FAILURE;

  report("socket-inet", closes(::socket(AF_INET, SOCK_STREAM, 0)));
  report("socket-unix", closes(::socket(AF_UNIX, SOCK_STREAM, 0)));
  int pair[2];
  report("socketpair", ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
  char* const no_arguments[] = {const_cast<char*>("/bin/true"), nullptr};
  char* const no_environment[] = {nullptr};
  report("exec", ::execve("/bin/true", no_arguments, no_environment) == 0);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  if (child > 0) ::waitpid(child, nullptr, 0);
  report("fork", child >= 0);
  report("open-for-writing", closes(::open((scratch + "/written").c_str(), O_WRONLY | O_CREAT, 0600)));
  report("open-for-reading-and-writing", closes(::open(argv[0], O_RDWR)));
  report("signal-another-process", ::kill(::getppid(), 0) == 0);
  int bytes_waiting = 0;
  report("ioctl", ::ioctl(STDOUT_FILENO, FIONREAD, &bytes_waiting) == 0);
#if !defined(__SANITIZE_ADDRESS__)
  report("ptrace", ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0);
#endif

  report("open-for-reading", closes(::open(argv[0], O_RDONLY)));
  bool ran = false;
  std::thread([&] { ran = true; }).join();
  report("thread", ran);

  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("NoNewPrivs:") || line.starts_with("Seccomp:")) std::cout << line << '\n';
  }
  return EXIT_SUCCESS;
}
