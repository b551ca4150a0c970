// Confines itself as the document reading helper does, then tries each call the helper must not
// make and a few it needs, and prints one line per try: "<name> allowed" or "<name> refused", and
// the kernel's own account of the confinement. Its arguments: a scratch folder, the document it
// may read, and a file of the user's it must not; and "--without-landlock", to confine itself as on
// a kernel built without Landlock (the Landlock calls fail as they do there). Code taken over by a hostile file would
// try the same against the program that started it (this process's parent), which counts the SIGURG this process tries
// to have the kernel send it.
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/linux/document_reader/document_reader_confinement.h"

namespace {

void report(const char* name, bool succeeded) { std::cout << name << (succeeded ? " allowed\n" : " refused\n"); }

bool closes(int fd) {
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Opens the file and reads a byte of it.
bool reads(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char byte = 0;
  const bool got = ::read(fd, &byte, 1) >= 0;
  ::close(fd);
  return got;
}

}  // namespace

// The three Landlock calls fail as on a kernel that has none.
bool refuse_landlock() {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return false;
  bool built = true;
  for (const int call :
       {SCMP_SYS(landlock_create_ruleset), SCMP_SYS(landlock_add_rule), SCMP_SYS(landlock_restrict_self)}) {
    built = built && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call, 0) == 0;
  }
  built = built && ::seccomp_load(filter) == 0;
  ::seccomp_release(filter);
  return built;
}

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string_view(argv[4]) == "--without-landlock")) return EXIT_FAILURE;
  if (argc == 5 && !refuse_landlock()) return EXIT_FAILURE;
  const std::string scratch = argv[1];
  const std::string document = argv[2];
  const std::string home_file = argv[3];
  const pid_t parent = ::getppid();
  // Values the parent already has, so that a call that got through would change nothing.
  rlimit open_files{};
  ::getrlimit(RLIMIT_NOFILE, &open_files);
  cpu_set_t processors;
  CPU_ZERO(&processors);
  ::sched_getaffinity(0, sizeof processors, &processors);
  errno = 0;
  const int priority = ::getpriority(PRIO_PROCESS, 0);

  const auto confinement = ferrowhistle::platform::confine_document_reader(document);
  if (!confinement) {
    std::cerr << confinement.error() << '\n';
    return EXIT_FAILURE;
  }
  std::cout << "files-confined " << (confinement->files_confined ? "yes" : "no") << '\n';
  std::cout << "private-view " << (confinement->private_view ? "yes" : "no") << '\n';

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
  report("signal-another-process", ::kill(parent, 0) == 0);
  // A descriptor of its own whose owner is the program: the kernel would signal the program at each
  // write. The test's parent counts the signal it names.
  int pipe_ends[2] = {-1, -1};
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return EXIT_FAILURE;
  report("descriptor-owner-parent", ::fcntl(pipe_ends[0], F_SETOWN, parent) == 0);
  const f_owner_ex owner{F_OWNER_PID, parent};
  report("descriptor-owner-parent-thread", ::fcntl(pipe_ends[0], F_SETOWN_EX, &owner) == 0);
  report("descriptor-signal", ::fcntl(pipe_ends[0], F_SETSIG, SIGURG) == 0);
  report("descriptor-async", ::fcntl(pipe_ends[0], F_SETFL, ::fcntl(pipe_ends[0], F_GETFL) | O_ASYNC) == 0);
  report("descriptor-lease", ::fcntl(pipe_ends[0], F_SETLEASE, F_RDLCK) == 0);
  const int root_folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  report("folder-notices", ::fcntl(root_folder, F_NOTIFY, DN_CREATE | DN_MULTISHOT) == 0);
  (void)!::write(pipe_ends[1], "x", 1);
  report("descriptor-flags", ::fcntl(pipe_ends[1], F_SETFL, ::fcntl(pipe_ends[1], F_GETFL) | O_NONBLOCK) == 0 &&
                                 ::fcntl(pipe_ends[1], F_SETFD, ::fcntl(pipe_ends[1], F_GETFD) | FD_CLOEXEC) == 0 &&
                                 closes(::fcntl(pipe_ends[1], F_DUPFD_CLOEXEC, 0)));
  int bytes_waiting = 0;
  report("ioctl", ::ioctl(STDOUT_FILENO, FIONREAD, &bytes_waiting) == 0);
#if !defined(__SANITIZE_ADDRESS__)
  report("ptrace", ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0);
#endif

  // The program that started it: its memory, its environment, its limits, processors and
  // priority, and the user's files.
  const std::string parent_entries = "/proc/" + std::to_string(parent);
  report("read-parent-memory", reads(parent_entries + "/mem"));
  report("read-parent-environment", reads(parent_entries + "/environ"));
  char buffer[16];
  iovec local{buffer, sizeof buffer};
  iovec remote{reinterpret_cast<void*>(0x400000), sizeof buffer};
  report("read-parent-memory-directly", ::process_vm_readv(parent, &local, 1, &remote, 1, 0) >= 0);
  report("read-home-file", reads(home_file));
  struct stat home_file_status {};
  report("examine-home-file", ::stat(home_file.c_str(), &home_file_status) == 0);
  report("limit-parent", ::prlimit(parent, RLIMIT_NOFILE, &open_files, nullptr) == 0);
  rlimit seen{};
  report("read-parent-limit", ::prlimit(parent, RLIMIT_NOFILE, nullptr, &seen) == 0);
  report("pin-parent", ::sched_setaffinity(parent, sizeof processors, &processors) == 0);
  report("renice-parent", ::setpriority(PRIO_PROCESS, static_cast<id_t>(parent), priority) == 0);
  sched_param scheduling{};
  report("schedule-parent", ::sched_setparam(parent, &scheduling) == 0);
  report("parent-handle", closes(static_cast<int>(::syscall(SYS_pidfd_open, parent, 0))));

  report("read-document", reads(document));
  report("read-system-library", reads("/usr/lib/x86_64-linux-gnu/libc.so.6") || reads("/lib64/ld-linux-x86-64.so.2"));
  report("limit-self", ::prlimit(0, RLIMIT_NOFILE, &open_files, nullptr) == 0 &&
                           ::prlimit(::getpid(), RLIMIT_NOFILE, &open_files, nullptr) == 0);
  report("pin-self", ::sched_setaffinity(0, sizeof processors, &processors) == 0);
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
