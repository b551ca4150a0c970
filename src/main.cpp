// The program as it is started: a small entry that links only the C and C++ libraries. It answers
// --version before anything else is loaded (the updater asks it of a new version, on a machine
// that may be busy), takes the running program's lock and socket (a press while the library loads,
// at login say, then reaches this program and waits in its socket rather than starting another
// one), sets what the program's libraries read as they load, then loads them with the program's
// own library into this process and runs the program.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/program_version.h"
#include "platform/linux/instance/instance_claim.h"
#include "platform/linux/thread_waiting.h"
#include "platform/paths.h"
#include "platform/shortcut_command_line.h"
#include "shell/program_main.h"
#include "util/edition.h"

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

// Connections a busy start keeps waiting in the socket until the program reads them.
constexpr int kStartBacklog = 64;

// The lock and the socket when no program holds them; nothing taken for a command-line action
// (handed to the running program, never run here) or when a program runs.
ferrowhistle::shell::EntryClaim take_instance(int argc, char** argv, std::string& no_socket_reason) {
  namespace platform = ferrowhistle::platform;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == platform::kToggleRecordingArgument || argument == platform::kQuickRecallArgument) return {};
  }
  const auto socket =
      platform::instance_socket_path(ferrowhistle::edition::application_id(), platform::paths::app_data_folder());
  if (!socket) return {};
  auto taken = platform::take_free_instance(*socket, kStartBacklog);
  if (!taken) return {};
  no_socket_reason = taken->no_socket_reason.value_or("");
  return {taken->lock.release(), taken->listening.release(),
          taken->no_socket_reason ? no_socket_reason.c_str() : nullptr};
}

}  // namespace

int main(int argc, char** argv) {
  ferrowhistle::core::answer_version_request(argc, argv);
  std::string no_socket_reason;
  const ferrowhistle::shell::EntryClaim claim = take_instance(argc, argv, no_socket_reason);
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
  return program_main(argc, argv, &claim);
}
