/*
 * Brings up the tray, the global shortcuts, the database, the windows and the periodic jobs in one
 * fixed sequence, and stops at the first fatal failure by returning its text. Trouble with
 * shortcuts, the temporary audio folder or launch at login is only logged. The guarded entry drops
 * the shortcuts on a fatal failure, since they may be registered by then, and tells the user.
 * Threads, timers and change handlers go on after setup returns, so the desktop, the runtime and
 * the recording shortcut they refer to must outlive them.
 */
#include "app/setup.h"

#include "app/substring_index_fill.h"

#include <memory>
#include <thread>

#include "core/crash_log.h"
#include "core/log.h"
#include "core/periodic.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_services.h"
#include "platform/display_session.h"
#include "platform/global_shortcuts.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/shortcut_command_line.h"
#include "services/app_state/app_state.h"
#include "services/cleanup/chain_preload.h"
#include "services/diarization/temp_audio.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/shortcuts/hotkey_markers.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/shortcuts/shortcut.h"
#include "util/edition.h"

namespace ferrowhistle {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::app::setup"};
constexpr log::Logger kRetiredLog{"ferrowhistle::services::retired_polish"};
constexpr log::Logger kTempAudioLog{"ferrowhistle::services::pyannote_diarization_engine"};
constexpr auto kWakeTick = std::chrono::seconds(15);
constexpr auto kBackupFirstDelay = std::chrono::seconds(120);
constexpr auto kBackupPeriod = std::chrono::seconds(3600);

// Where the session passes the program no shortcut keys, the command line the user binds instead.
void say_where_to_bind(const platform::Desktop& desktop, std::string_view programs) {
  // The executable's path can be unknown; the log line then names the option in general words
  // instead of a command to copy.
  const auto program = desktop.launcher.current_executable();
  const std::string command =
      program ? fmt::format("`{}`", platform::shortcut_command_line(*program, platform::kToggleRecordingArgument))
              : std::string("the program's --toggle-recording command");
  kLog.info("[SETUP] This session passes no shortcut keys to {}: bind {} in the desktop's keyboard settings", programs,
            command);
}

void register_recording_shortcut(platform::Desktop& desktop, RecordingShortcut& recording_shortcut) {
  // The default is dereferenced unchecked, so it must stay a text that parses. The chord is
  // dropped before it is registered because this also runs again after the desktop changes what
  // runs the shortcuts; the result is ignored, as there may be nothing to drop.
  const auto shortcut = *shortcuts::parse_shortcut(kDefaultRecordingShortcut);
  (void)desktop.shortcuts.unregister_chord(shortcut);
  const auto runner = desktop.shortcuts.runner();
  if (runner == platform::ShortcutRunner::Nobody) {
    say_where_to_bind(desktop, "programs");
    return;
  }
  // A chord grabbed on a Wayland session reaches the program only from some windows.
  if (runner == platform::ShortcutRunner::Program && desktop.session == platform::DisplaySession::Wayland) {
    // Unlike the case above, registration still goes ahead here, since the chord works from some
    // windows.
    say_where_to_bind(desktop, "most programs");
  }
  if (const auto registered = recording_shortcut.register_shortcut(shortcut); !registered) {
    // Only a chord the program grabs itself can be held by another program.
    if (runner == platform::ShortcutRunner::Program) {
      kLog.warn("[SETUP] Could not register the recording shortcut (may be in use by another app): {}",
                registered.error());
    } else {
      kLog.warn("[SETUP] The desktop did not take the recording shortcut: {}", registered.error());
    }
  } else {
    kLog.info("[SETUP] Global recording shortcut registered");
  }
}

void register_quick_recall_shortcut(platform::Desktop& desktop, const platform::GlobalShortcuts::Handler& show) {
  if (!desktop.shell.window_exists(platform::kRecallWindow)) {
    kLog.warn("[SETUP] No recall window in this build; Quick Recall shortcut not registered");
    return;
  }
  // Silent, because both callers register the recording shortcut first and that has already logged
  // what to bind by hand.
  if (desktop.shortcuts.runner() == platform::ShortcutRunner::Nobody) return;
  kLog.info("[SETUP] Registering recall shortcut...");
  const auto shortcut = *shortcuts::parse_shortcut(kQuickRecallShortcut);
  (void)desktop.shortcuts.unregister_chord(shortcut);
  if (const auto registered = desktop.shortcuts.register_chord(shortcut, show); !registered) {
    kLog.warn("[SETUP] Could not register the Quick Recall shortcut: {}", registered.error());
  } else {
    kLog.info("[SETUP] Quick Recall shortcut registered");
  }
}

// The desktop may start running the shortcuts after setup (its portal started after the program):
// they are registered with it then, and the pages look again at what runs them.
void follow_shortcut_changes(platform::Desktop& desktop, RecordingShortcut& recording_shortcut,
                             platform::GlobalShortcuts::Handler show_quick_recall) {
  // What the shortcuts were last registered with. It is shared so that the value written by one
  // change is still there at the next one, however often the handlers are copied.
  auto registered_with = std::make_shared<platform::ShortcutRunner>(desktop.shortcuts.runner());
  desktop.shortcuts.on_changed([&desktop, &recording_shortcut, show_quick_recall, registered_with] {
    // The change may be reported on another thread, so the comparison and the registering are
    // queued for the main one.
    const auto queued =
        desktop.shell.run_on_main_thread([&desktop, &recording_shortcut, show_quick_recall, registered_with] {
          if (const auto runner = desktop.shortcuts.runner(); runner != *registered_with) {
            *registered_with = runner;
            kLog.info("[SETUP] The desktop runs the shortcuts another way now: registering them again");
            register_recording_shortcut(desktop, recording_shortcut);
            register_quick_recall_shortcut(desktop, show_quick_recall);
          }
          // Sent even when the runner is the same as before, so the pages look again after each
          // reported change.
          desktop.shell.emit_all(kDesktopShortcutsChangedEvent);
        });
    if (!queued) kLog.warn("[SETUP] The shortcuts changed, but the windows' thread is gone: {}", queued.error());
  });
}

// A failure leaves no folder remembered and does not stop setup. Stale files are removed only from
// a folder that could be prepared.
void prepare_temp_audio(const fs::path& data_folder, diarization::TempAudioFolder& remembered) {
  const auto folder = diarization::prepare_private_temp_audio_dir(data_folder);
  if (!folder) {
    kTempAudioLog.warn("Could not prepare private temp audio directory: {}", folder.error());
    return;
  }
  remembered.remember(*folder);
  diarization::remove_stale_pyannote_temp_files(*folder);
}

}  // namespace

std::string setup_error_message(std::string_view details) {
  return "Ferrowhistle could not finish starting.\n\n"
         "Check that your disk has free space and that your user account can write to the Ferrowhistle app data "
         "folder, then open Ferrowhistle again. Your saved dictations are not deleted.\n\n"
         "Details: " +
         std::string(details);
}

std::expected<void, std::string> setup_app(SetupEnvironment& environment) {
  platform::Desktop& desktop = environment.desktop;
  kLog.info("[SETUP] Starting setup hook...");

  // Deleting large files must not hold up the start, so it has its own thread. The thread is
  // detached and may outlast this call, hence the copy of the folder. A missing folder is passed
  // over here and becomes fatal only at the database step.
  if (environment.app_data_folder) {
    std::thread([folder = *environment.app_data_folder] { delete_retired_polish_model(folder); }).detach();
  }
  std::thread([shortcut = environment.recording_shortcut.shared_text()] {
    hotkeys::write_hotkey_marker_loop(shortcut, std::string(edition::product_name()));
  }).detach();

  kLog.info("[SETUP] Creating system tray...");
  auto menu = environment.build_tray_menu();
  // A failure from here to the tray icon ends setup before any shortcut is registered or the
  // database is opened.
  if (!menu) return std::unexpected(menu.error());
  kLog.info("[SETUP] Tray menu built, creating tray icon...");
  if (!environment.has_window_icon()) return std::unexpected(std::string("No default window icon found"));
  if (auto tray = environment.create_tray_icon(std::move(*menu)); !tray) return tray;

  // Following comes before the first registration so that a change in between is not lost: its
  // work is queued for this thread, finds another runner than the one noted and registers again.
  follow_shortcut_changes(desktop, environment.recording_shortcut, environment.show_quick_recall.function());
  register_recording_shortcut(desktop, environment.recording_shortcut);
  register_quick_recall_shortcut(desktop, environment.show_quick_recall.function());
  environment.start_paste_target_tracker();

  kLog.info("[SETUP] Initializing database...");
  if (!environment.app_data_folder) {
    return std::unexpected(std::string("Could not find the app data folder: no home folder"));
  }
  kLog.info("[SETUP] App data dir: {}", environment.app_data_folder->string());
  prepare_temp_audio(*environment.app_data_folder, environment.temp_audio);
  // The system's temporary folder is swept as well as the private one, even if the private one
  // could not be prepared.
  diarization::remove_stale_pyannote_temp_files(fs::temp_directory_path());
  // The index filling and the table preload below take the state's database, so it has to be
  // opened before them.
  if (auto opened = environment.ensure_database(); !opened) return opened;
  fill_substring_index_in_background(environment.state.db, environment.runtime);
  // Off the main thread, once the first engine is loaded (no take is recognised before): the first
  // take then finds the chain's tables, and building them does not slow the load down.
  environment.engine_first_ready.then(
      [&caches = environment.cleanup_caches, db = environment.state.db,
       edition = dictionary::edition_category(std::nullopt, edition::application_id())] {
        (void)cleanup::preload_chain_tables(caches, db, edition);
      });
  kLog.info("[SETUP] Database initialized");

  if (environment.window == platform::StartArguments::Window::HiddenAtLogin) {
    kLog.info("[SETUP] Launched at login: starting in the tray, main window hidden");
  } else if (environment.window == platform::StartArguments::Window::HiddenForAction) {
    // Started by the command-line client for an action: the program the user types into keeps
    // the focus.
    kLog.info("[SETUP] Started for a command-line action: starting in the tray, main window hidden");
  } else {
    kLog.info("[SETUP] Showing main window...");
    if (desktop.shell.window_exists(platform::kMainWindow)) {
      desktop.shell.show_window(platform::kMainWindow);
      desktop.shell.focus_window(platform::kMainWindow);
    }
  }
  // Enabling again rewrites an item that is already on. A user who has it off keeps it off, and a
  // failed query counts as off.
  if (const auto enabled = desktop.launch_at_login.is_enabled(); enabled && *enabled) {
    if (const auto refreshed = desktop.launch_at_login.enable(); !refreshed) {
      kLog.warn("[SETUP] Could not refresh the launch at login item: {}", refreshed.error());
    }
  }
  // These two windows start hidden whichever way the main window starts.
  for (const auto window : {platform::kOverlayWindow, platform::kRecallWindow}) {
    if (desktop.shell.window_exists(window)) desktop.shell.hide_window(window);
  }
  if (desktop.accessibility.can_reach_other_programs()) {
    kLog.info("Synthetic keys: available");
  } else if (desktop.session == platform::DisplaySession::Wayland) {
    kLog.warn(
        "Synthetic keys: not available (no keyboard from the desktop's portal, no virtual keyboard from the "
        "compositor) — text waits on the clipboard instead of being pasted into other programs");
  } else {
    kLog.warn("Synthetic keys: not available (no X display with XTEST) — text cannot be pasted into other programs");
  }

  // The recurring work starts last, so a setup that failed earlier leaves none of it running.
  environment.start_idle_unload();
  watch_system_wake(environment);
  auto_backup_scheduler(environment);
  kLog.info("[SETUP] Setup complete!");
  return {};
}

void run_setup_guarded(SetupEnvironment& environment) {
  const auto result = setup_app(environment);
  if (result) {
    kLog.info("[SETUP] Returning Ok from setup");
    return;
  }
  kLog.error("[SETUP] FATAL ERROR: {}", result.error());
  crash_log::append_record("SETUP ERROR: " + result.error());
  // A failure at the database step comes after the shortcuts were registered; without this they
  // would still fire in a program that is only half started.
  environment.desktop.shortcuts.unregister_all();
  environment.desktop.dialogs.show_error(std::string(kSetupErrorTitle), setup_error_message(result.error()));
}

void delete_retired_polish_model(const fs::path& app_data_folder) {
  constexpr std::string_view retired[] = {"Phi-4-mini-instruct-Q4_K_M.gguf", "qwen2.5-3b-instruct-q4_k_m.gguf",
                                          "qwen2.5-0.5b-instruct-q4_k_m.gguf"};
  std::uintmax_t total = 0;
  for (const std::string_view name : retired) {
    // Each model can have left up to three files: the model itself, a ".part" and a ".verified"
    // one. Three names with three suffixes make nine paths to look at.
    for (const std::string_view suffix : {"", ".part", ".verified"}) {
      const std::string file_name = std::string(name) + std::string(suffix);
      const fs::path path = app_data_folder / "models" / file_name;
      std::error_code error;
      // The status is that of the path itself, so a symbolic link is left alone along with
      // whatever it points to. A missing file, the usual case after the first cleanup, is skipped
      // here without a log line.
      if (!fs::is_regular_file(fs::symlink_status(path, error))) continue;
      // Read before the removal, as the size cannot be asked for afterwards.
      const auto size = fs::file_size(path, error);
      if (!fs::remove(path, error) || error) {
        kRetiredLog.warn("Could not delete the old AI polish model file {}: {}", file_name, error.message());
        continue;
      }
      total += size;
      kRetiredLog.info("AI polish was removed: deleted its model file {} ({:.1f} MB freed)", file_name,
                       static_cast<double>(size) / 1e6);
    }
  }
  // Units are decimal: 2,490,000,000 bytes are logged as 2490.0 MB for the file and 2.49 GB in the
  // sum. Later starts find nothing and stay silent.
  if (total > 0) kRetiredLog.info("AI polish model cleanup freed {:.2f} GB", static_cast<double>(total) / 1e9);
}

void watch_system_wake(SetupEnvironment& environment) {
  // The detector carries its state from one tick to the next and must outlive this function, so
  // the periodic callback shares ownership of it. It is given wall clock time every 15 seconds,
  // starting at once.
  auto detector = std::make_shared<WakeDetector>(std::chrono::system_clock::now());
  platform::Shell* shell = &environment.desktop.shell;
  run_periodic(environment.runtime.io_context(), std::chrono::seconds(0), kWakeTick, [detector, shell] {
    if (detector->woke(std::chrono::system_clock::now())) shell->emit_all(kSystemWakeEvent);
  });
}

void auto_backup_scheduler(SetupEnvironment& environment) {
  // Leftovers are cleared once per start, queued well ahead of the first possible backup two
  // minutes later.
  environment.runtime.spawn_blocking(environment.remove_stale_backup_files.function());
  // The hooks are copied out so that the timer does not refer back to the environment.
  auto enabled = environment.auto_backup_enabled;
  auto backup = environment.run_automatic_backup.function();
  TaskRuntime* runtime = &environment.runtime;
  run_periodic(runtime->io_context(), kBackupFirstDelay, kBackupPeriod, [enabled, backup, runtime] {
    // The setting is asked at each tick, not once at the start. With ticks at 2 and 62 minutes,
    // backups switched on at minute 10 first run at minute 62. The backup goes to a blocking task
    // so that the timer's thread stays free.
    if (enabled()) runtime->spawn_blocking(backup);
  });
}

}  // namespace ferrowhistle
