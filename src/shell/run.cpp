#include "shell/run.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <variant>

#include "commands/registry.h"
#include "core/crash_log.h"
#include "core/error_output.h"
#include "core/log.h"
#include "core/logging_setup.h"
#include "platform/child_process.h"
#include "platform/display_session.h"
#include "platform/linux/audio_input_portaudio.h"
#include "platform/linux/display_reach.h"
#include "platform/linux/process_relaunch.h"
#include "platform/linux/session_bus_reach.h"
#include "platform/paths.h"
#include "platform/pending_audio_host.h"
#include "platform/program_environment.h"
#include "services/app_state/app_state.h"
#include "services/dictation/press_rule.h"
#include "services/dictation/startup_presses.h"
#include "services/updates/folder_exchange.h"
#include "shell/context_thread.h"
#include "shell/shell_app.h"
#include "shell/single_instance.h"
#include "shell/socket_requests.h"
#include "util/edition.h"

namespace ferrowhistle::shell {

namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::run"};

// The desktop's bus answers in milliseconds; the facilities that reach the desktop through it wait
// for it as they open, on the start's path.
constexpr std::chrono::seconds kSessionBusDeadline{5};

// A launch while the program runs shows the running program's window and ends here. Nothing is set
// up yet: no log record, no thread, no file of the running program touched. The lock that proves
// this program the running one is held to the end when there is no socket to hold it. Why there is
// no socket is said once the log is open. The entry may have taken the lock and the socket already.
std::unique_ptr<InstanceListener> claim_this_instance(const EntryClaim* entry,
                                                      std::optional<std::string>& no_socket_reason) {
  const auto socket = instance_socket_path(edition::application_id(), platform::paths::app_data_folder());
  if (!socket) return nullptr;
  std::expected<InstanceClaim, std::string> claim;
  if (entry != nullptr && entry->lock_fd >= 0) {
    claim = take_over_instance(
        *socket, platform::TakenInstance{
                     platform::UniqueFd(entry->lock_fd), platform::UniqueFd(entry->listening_fd),
                     entry->no_socket_reason ? std::optional<std::string>(entry->no_socket_reason) : std::nullopt});
  } else {
    claim = claim_instance(*socket);
  }
  if (!claim) {
    std::fprintf(stderr, "%s\n", claim.error().c_str());
    std::exit(1);
  }
  if (std::holds_alternative<OtherInstanceShown>(*claim)) std::exit(0);
  auto& first = std::get<FirstInstance>(*claim);
  static std::unique_ptr<InstanceLock> held_lock;
  held_lock = std::move(first.lock);
  no_socket_reason = std::move(first.no_socket_reason);
  return std::move(first.listener);
}

// An update stopped before its new version confirmed its start is undone before the program uses
// its folder. When that took this very program out of its place, the version put back starts
// instead; that version's start tells the user. The notice for the user, if any.
std::optional<std::string> settle_unfinished_update(char** argv) {
  const auto program = platform::ProcSelfLauncher{}.current_executable();
  if (!program || program->parent_path().empty()) return std::nullopt;
  const auto settled = updates::settle_unfinished_exchange(program->parent_path());
  if (settled.said.empty()) return std::nullopt;
  if (!settled.put_back) {
    kLog.info("{}", settled.said);
    return settled.notice;
  }
  kLog.warn("{}; starting it", settled.said);
  ::execv(program->c_str(), argv);
  kLog.error("The version put back could not be started: {}", std::strerror(errno));
  return std::nullopt;
}

// The program's own changes to its environment, made before its first thread: a thread reading
// the environment while another changes it can read freed memory.
void settle_environment() { platform::settle_program_environment(); }

// What the entry did on the socket while the library loaded, in the log, and what it hands over.
EntryHandOver take_over_from_entry(const EntryClaim* claim) {
  if (claim == nullptr || claim->presses == nullptr) return {};
  EntryHandOver handed = claim->presses->hand_over();
  for (const std::string& note : handed.notes) kLog.info("While the program loaded: {}", note);
  return handed;
}

// Crashes leave their record beside the log, a worker process that died shows up as a failed write
// (not the end of the program), and the log is open.
void open_diagnostics() {
  crash_log::install_panic_hook();
  platform::ignore_broken_pipe_signal();
  const auto log_file = platform::paths::log_file();
  if (log_file) crash_log::set_private_folder(log_file->parent_path());
  log::setup_logging(log_file);
}

// Detected once: the desktop is chosen for it, and everything after reads it there.
platform::DisplaySession detect_session() {
  const platform::DisplaySession session =
      platform::detect_display_session([](const char* name) { return std::getenv(name); });
  kLog.info("Running in {}", platform::session_words(session));
  return session;
}

// Why this start cannot run the program, as the sentence it ends with: the window's display does
// not answer, or the web view refuses root with its sandbox on (and would end the program without a
// word). The entry asked before it answered any press; without the entry, asked here.
std::optional<std::string> start_refusal(const EntryClaim* claim, platform::DisplaySession session) {
  if (claim != nullptr && claim->presses != nullptr) {
    return claim->refused != nullptr ? std::optional<std::string>(claim->refused) : std::nullopt;
  }
  if (const auto reached = platform::reach_window_display(session); !reached) return reached.error();
  return platform::webview_refusal();
}

// A start that cannot run ends with its sentence in the log, on stderr and to every client waiting
// on the socket, the requests the entry held among them (a client that started this program prints
// it), with status 1.
[[noreturn]] void end_start(const std::string& sentence, const EntryClaim* claim,
                            std::unique_ptr<InstanceListener> instance) {
  kLog.error("{}", sentence);
  log::say_on_error_output(sentence);
  EntryHandOver handed = take_over_from_entry(claim);
  if (instance) instance->answer_waiting(std::move(handed.connections), {platform::Outcome::NotDone, sentence});
  std::exit(1);
}

// Before the threads below read the environment.
void reach_session_bus() {
  if (const auto silent = platform::silent_session_bus(kSessionBusDeadline)) {
    kLog.warn("{}", *silent);
    platform::go_without_session_bus();
  }
}

// The context on a thread of its own (its stack), the shell built over it; either failing ends the
// program with its reason.
std::unique_ptr<ShellApp> build_app(ShellBuilder& builder, int& argc, char** argv) {
  std::optional<AppContext> context;
  const auto made =
      run_on_thread("fw-app-context", kContextThreadStack, [&context] { context = create_app_context(); });
  if (!made) {
    log::say_on_error_output("Ferrowhistle: the application context could not be created: " + made.error());
    crash_log::panic("failed to create the application context: " + made.error());
  }
  try {
    return builder.build(argc, argv, std::move(*context));
  } catch (const std::exception& error) {
    crash_log::panic(std::string("error while building the application: ") + error.what());
  }
}

}  // namespace

void run(int argc, char** argv, platform::StartArguments::Window window, const EntryClaim* claim) {
  // The dictated text lives in this process's memory: no other process of the user (the document
  // helper above all) may read it or its environment through /proc or a debugger. Its own crash
  // record is written by the process itself and stays.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  settle_environment();
  std::optional<std::string> no_socket_reason;
  auto instance = claim_this_instance(claim, no_socket_reason);
  open_diagnostics();
  const platform::DisplaySession session = detect_session();
  if (no_socket_reason) kLog.warn("{}", *no_socket_reason);
  const auto update_notice = settle_unfinished_update(argv);
  if (const auto refused = start_refusal(claim, session)) end_start(*refused, claim, std::move(instance));
  reach_session_bus();

  // The entry answered the socket while the library loaded: its take and the requests it holds
  // are this program's from here.
  EntryHandOver handed = take_over_from_entry(claim);
  // The sound system comes up beside the rest of the start, which never waits for it; a press of
  // the recording toggle during the start records through it as soon as it is up, before the
  // window and the pages exist.
  EntryPresses* entry = claim != nullptr ? claim->presses : nullptr;
  const auto audio = std::make_shared<platform::PendingAudioHost>(
      [entry] {
        if (entry != nullptr) entry->wait_for_sound_system();
        return platform::make_portaudio_input_host();
      },
      dictation::kSoundSystemWait);
  // Presses of every route during the start are held from here; the socket's come first. The
  // pending host bounds its own wait for the sound system, from the start.
  auto presses = std::make_shared<dictation::StartupPresses>(
      [audio](std::chrono::steady_clock::time_point) -> std::expected<const platform::AudioInputHost*, std::string> {
        if (audio->host()) return audio.get();
        return std::unexpected(audio->failure());
      });
  if (handed.take) presses->adopt_entry_take(std::move(handed.take));
  if (handed.unpressed) presses->keep_entry_microphone(std::move(handed.unpressed));
  auto requests = std::make_shared<SocketRequests>(presses);
  if (instance) {
    instance->start([requests](std::shared_ptr<ClientRequest> request) { requests->request(std::move(request)); },
                    std::move(handed.connections));
  }

  auto state = AppState::create();
  if (update_notice) state->start_notices->lock()->push_back(*update_notice);
  ShellBuilder builder;
  builder.listen_for_launches(std::move(instance), requests)
      .hold_presses_at_start(presses)
      .in_session(session)
      .with_window(window)
      .use_audio([audio] { return audio; })
      .manage(std::move(state))
      .on_window_event(handle_window_event)
      .invoke_handler(commands::build_command_registry());
  build_app(builder, argc, argv)->run();
}

}  // namespace ferrowhistle::shell
