// The program as it is started: a small entry that links only the C and C++ libraries. It puts
// back a version an update never confirmed (before anything is loaded, since that version's
// library may not load here), sets what the program's libraries read as they load, then loads them
// with the program's own library into this process and runs the program. --version, the updater's
// start check, is answered by the program's library: a version whose library or anything it links
// cannot load here never says its version.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/linux/thread_waiting.h"
#include "put_back_at_start.h"
#include "shell/program_main.h"

namespace {

// This entry with links resolved, the program's library beside it; empty when it cannot tell.
std::filesystem::path this_entry() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
  if (length <= 0 || length == sizeof self) return {};
  return std::filesystem::path(std::string(self, static_cast<size_t>(length)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path entry = this_entry();
  if (entry.empty()) {
    std::fprintf(stderr, "Ferrowhistle cannot find its own folder: /proc/self/exe cannot be read.\n");
    return 1;
  }
  ferrowhistle::put_back_unconfirmed_version_at_start(argc, argv, entry);
  // The recognition library's OpenMP runtime reads its waiting policy once, as it loads below;
  // a policy the user chose stays.
  ::setenv(ferrowhistle::platform::kWaitPolicyVariable, "passive", 0);
  const std::string library = (entry.parent_path() / FW_PROGRAM_LIBRARY).string();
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
