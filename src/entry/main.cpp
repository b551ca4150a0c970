// The program as it is started: a small entry that links only the C and C++ libraries. First it
// takes the running program's lock and socket, before anything a busy machine can delay (a client
// pressed meanwhile then waits for this program rather than starting another one). It puts back a
// version an update never confirmed (before anything is loaded, since that version's library may
// not load here), sets what the program's libraries read as they load, opens the default
// microphone in a process of its own, answers presses on the socket on a thread of its own once it
// has asked what can end the start (root with the web view's sandbox on, a display that does not
// answer), then loads the program's library into this process and runs the program, which takes
// the socket and any take over. A press during the seconds that load takes at login, or during the
// checks, so records from the press.
// It reads the arguments only to know what to take; the program's library acts on them: --version,
// the updater's start check, is answered there, so that a version whose library or anything it
// links cannot load here never says its version.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "entry/early_microphone.h"
#include "entry/early_presses.h"
#include "entry/put_back_at_start.h"
#include "platform/display_session.h"
#include "platform/linux/display_reach.h"
#include "platform/linux/instance/instance_claim.h"
#include "platform/linux/thread_waiting.h"
#include "platform/paths.h"
#include "platform/program_environment.h"
#include "platform/start_arguments.h"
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

// Why the window's display cannot be had, as the sentence the program ends with; none when it
// answers.
std::optional<std::string> display_refusal() {
  namespace platform = ferrowhistle::platform;
  const auto session = platform::detect_display_session([](const char* name) { return std::getenv(name); });
  const auto reached = platform::reach_window_display(session);
  if (reached) return std::nullopt;
  return reached.error();
}

}  // namespace

int main(int argc, char** argv) {
  const auto asked = ferrowhistle::platform::read_start_arguments(argc, argv);
  std::string no_socket_reason;
  ferrowhistle::shell::EntryClaim claim = take_instance(asked, no_socket_reason);
  const std::filesystem::path entry = this_entry();
  if (entry.empty()) {
    std::fprintf(stderr, "Ferrowhistle cannot find its own folder: /proc/self/exe cannot be read.\n");
    return 1;
  }
  // The updater's start check asks the install at work, which settles its own exchange. The lock
  // goes with the exec and the version put back takes it again.
  if (!asked.version) ferrowhistle::put_back_unconfirmed_version_at_start(argv, entry);
  // Before the first thread: the recognition library's OpenMP runtime reads its waiting policy once,
  // as it loads below (a policy the user chose stays), and the rest as the program's libraries load.
  ::setenv(ferrowhistle::platform::kWaitPolicyVariable, "passive", 0);
  ferrowhistle::platform::settle_program_environment();
  std::optional<ferrowhistle::entry::EarlyMicrophone> microphone;
  std::optional<ferrowhistle::entry::EarlyPresses> presses;
  std::optional<std::string> refused;
  if (claim.listening_fd >= 0) {
    // Its capture process split off before the entry's first thread.
    microphone.emplace();
    // A press is read and recorded from the press while the checks that can end the start run, and
    // answered once they have: a start that is going to end is never told "Recording started.", and
    // its presses hear why it ends.
    presses.emplace(claim.listening_fd, *microphone);
    refused = display_refusal();
    if (!refused) refused = ferrowhistle::platform::webview_refusal();
    presses->checked(refused);
    if (refused) claim.refused = refused->c_str();
    claim.presses = &*presses;
  }
  const std::string library = (entry.parent_path() / FW_PROGRAM_LIBRARY).string();
  void* program = ::dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  const auto program_main = program ? reinterpret_cast<ferrowhistle::shell::ProgramMain>(
                                          ::dlsym(program, ferrowhistle::shell::kProgramMainSymbol))
                                    : nullptr;
  if (program_main == nullptr) {
    std::fprintf(stderr, "Ferrowhistle cannot load its library: %s\n", ::dlerror());
    // Presses answered meanwhile found a program that cannot run: its socket goes with it.
    std::_Exit(1);
  }
  return program_main(argc, argv, &claim);
}
