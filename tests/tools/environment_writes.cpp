// Preloaded into the program by a test: each change to the environment that the program's own
// code makes while another of its threads runs is written, one line each, to the file that
// FW_ENVIRONMENT_WRITES names. A thread reading the environment while another changes it can read
// freed memory, so the program changes it only before its first thread starts. Changes by other
// libraries (the web engine's, the sound system's) are not the program's to order, and are left out.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int running_threads() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(tasks);
  return count;
}

// Whether the caller's code lies in the program (its entry or its library, named after it).
bool called_by_program(const void* caller) {
  Dl_info info{};
  if (::dladdr(caller, &info) == 0 || info.dli_fname == nullptr) return false;
  const char* slash = std::strrchr(info.dli_fname, '/');
  return std::strncmp(slash != nullptr ? slash + 1 : info.dli_fname, "ferrowhistle", 12) == 0;
}

void note(const char* what, const char* name, const void* caller) {
  static const char* const file = std::getenv("FW_ENVIRONMENT_WRITES");
  if (file == nullptr || !called_by_program(caller)) return;
  const int threads = running_threads();
  if (threads <= 1) return;
  Dl_info info{};
  ::dladdr(caller, &info);
  const auto offset = static_cast<const char*>(caller) - static_cast<const char*>(info.dli_fbase);
  char line[512];
  const int length = std::snprintf(line, sizeof line, "%s %s from %s+%#tx with %d threads\n", what,
                                   name != nullptr ? name : "(all)", info.dli_fname, offset, threads);
  const int out = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (out < 0) return;
  if (length > 0) {
    // A failed write leaves the record short; there is nowhere to say so.
    const ssize_t written = ::write(out, line, static_cast<std::size_t>(length));
    static_cast<void>(written);
  }
  ::close(out);
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int setenv(const char* name, const char* value, int overwrite) {
  note("setenv", name, __builtin_return_address(0));
  static const auto next = real<int (*)(const char*, const char*, int)>("setenv");
  return next(name, value, overwrite);
}

int unsetenv(const char* name) {
  note("unsetenv", name, __builtin_return_address(0));
  static const auto next = real<int (*)(const char*)>("unsetenv");
  return next(name);
}

int putenv(char* assignment) {
  note("putenv", assignment, __builtin_return_address(0));
  static const auto next = real<int (*)(char*)>("putenv");
  return next(assignment);
}

int clearenv() {
  note("clearenv", nullptr, __builtin_return_address(0));
  static const auto next = real<int (*)()>("clearenv");
  return next();
}

}  // extern "C"
