// The program as it is started: a small entry that links only the C and C++ libraries. It puts
// back a version an update never confirmed (before anything is loaded, since that version's
// library may not load here), takes the running program's lock and socket (a press while the
// library loads, at login say, then reaches this program and waits in its socket rather than
// starting another one), sets what the program's libraries read as they load, then loads them
// with the program's own library into this process and runs the program. It reads the arguments only
// to know what to take; the program's library acts on them: --version, the updater's start check,
// is answered there, so that a version whose library or anything it links cannot load here never
// says its version.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/linux/instance/instance_claim.h"
#include "platform/linux/thread_waiting.h"
#include "platform/paths.h"
#include "platform/start_arguments.h"
#include "put_back_at_start.h"
#include "shell/program_main.h"
#include "util/edition.h"

namespace {

// This entry with links resolved, the program's library beside it; empty when it cannot tell.
std::filesystem::path this_entry() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
  if (length <= 0 || length == sizeof self) return {};
  return std::filesystem::path(std::string(self, static_cast<size_t>(length)));
}

// The lock and the socket when no program holds them; nothing taken for a start that runs no
// program (the version asked of this build, an action handed to the running program), or when a
// program runs.
ferrowhistle::shell::EntryClaim take_instance(const ferrowhistle::platform::StartArguments& asked,
                                              std::string& no_socket_reason) {
  namespace platform = ferrowhistle::platform;
  if (!asked.runs_program()) return {};
  const auto socket =
      platform::instance_socket_path(ferrowhistle::edition::application_id(), platform::paths::app_data_folder());
  if (!socket) return {};
  auto taken = platform::take_free_instance(*socket, platform::kInstanceBacklog);
  if (!taken) return {};
  no_socket_reason = taken->no_socket_reason.value_or("");
  return {taken->lock.release(), taken->listening.release(),
          taken->no_socket_reason ? no_socket_reason.c_str() : nullptr};
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path entry = this_entry();
  if (entry.empty()) {
    std::fprintf(stderr, "Ferrowhistle cannot find its own folder: /proc/self/exe cannot be read.\n");
    return 1;
  }
  const auto asked = ferrowhistle::platform::read_start_arguments(argc, argv);
  // The updater's start check asks the install at work, which settles its own exchange.
  if (!asked.version) ferrowhistle::put_back_unconfirmed_version_at_start(argv, entry);
  std::string no_socket_reason;
  const ferrowhistle::shell::EntryClaim claim = take_instance(asked, no_socket_reason);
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
  return program_main(argc, argv, &claim);
}
