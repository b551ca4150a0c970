// The program as it is started: a small entry that links only the C and C++ libraries. It answers
// --version before anything else is loaded (the updater asks it of a new version, on a machine
// that may be busy), sets what the program's libraries read as they load, then loads them with
// the program's own library into this process and runs the program.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/program_version.h"
#include "platform/linux/thread_waiting.h"
#include "shell/program_main.h"

namespace {

// The program's library lies beside this entry (a link to the entry resolved); empty when this
// entry cannot tell where it is.
std::string program_library() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
  if (length <= 0 || length == sizeof self) return {};
  const std::string_view path(self, static_cast<size_t>(length));
  return std::string(path.substr(0, path.rfind('/') + 1)) + FW_PROGRAM_LIBRARY;
}

}  // namespace

int main(int argc, char** argv) {
  ferrowhistle::core::answer_version_request(argc, argv);
  // The recognition library's OpenMP runtime reads its waiting policy once, as it loads below;
  // a policy the user chose stays.
  ::setenv(ferrowhistle::platform::kWaitPolicyVariable, "passive", 0);
  const std::string library = program_library();
  if (library.empty()) {
    std::fprintf(stderr, "Ferrowhistle cannot find its own folder: /proc/self/exe cannot be read.\n");
    return 1;
  }
  void* program = ::dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  const auto program_main = program ? reinterpret_cast<ferrowhistle::shell::ProgramMain>(
                                          ::dlsym(program, ferrowhistle::shell::kProgramMainSymbol))
                                    : nullptr;
  if (program_main == nullptr) {
    std::fprintf(stderr, "Ferrowhistle cannot load its library: %s\n", ::dlerror());
    return 1;
  }
  return program_main(argc, argv);
}
