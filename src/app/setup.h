#pragma once
// The setup step: brings the started program into its working state, once, on the main thread.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/global_shortcuts.h"
#include "platform/start_arguments.h"
#include "platform/tray_icon.h"
#include "util/once_event.h"
#include "util/required_hook.h"

namespace ferrowhistle {
struct AppState;
class TaskRuntime;
class RecordingShortcut;
namespace platform {
class Desktop;
}
namespace diarization {
class TempAudioFolder;
}
namespace cleanup {
class CleanupCaches;
}

// Filled with designated initialisers: every hook is required, so a build that leaves one out
// does not compile.
struct SetupEnvironment {
  AppState& state;
  TaskRuntime& runtime;
  platform::Desktop& desktop;
  RecordingShortcut& recording_shortcut;
  // Remembers the private folder of temporary audio once it is made.
  diarization::TempAudioFolder& temp_audio;
  cleanup::CleanupCaches& cleanup_caches;   // loaded once the first engine is ready
  OnceEvent& engine_first_ready;            // the first main engine loaded
  platform::StartArguments::Window window;  // how the main window starts
  std::optional<std::filesystem::path> app_data_folder;

  // Filled by the areas that own them.
  RequiredHook<std::expected<platform::TrayMenu, std::string>()> build_tray_menu;
  RequiredHook<bool()> has_window_icon;  // the program's default window icon, which the tray shows
  // Makes the tray icon with that menu and keeps it in the state.
  RequiredHook<std::expected<void, std::string>(platform::TrayMenu)> create_tray_icon;
  RequiredHook<void(const platform::KeyChord&, platform::KeyState)> show_quick_recall;
  RequiredHook<void()> start_paste_target_tracker;
  RequiredHook<std::expected<void, std::string>()> ensure_database;
  RequiredHook<void()> start_idle_unload;
  RequiredHook<void()> run_automatic_backup;
  RequiredHook<bool()> auto_backup_enabled;
  // Removes what a backup killed while it was written left behind.
  RequiredHook<void()> remove_stale_backup_files;
};

inline constexpr std::string_view kSetupErrorTitle = "Ferrowhistle could not start";

std::expected<void, std::string> setup_app(SetupEnvironment& environment);
// Runs setup_app; a failure is logged, written to the crash log, shown in a dialog, and the
// program keeps running without global shortcuts.
void run_setup_guarded(SetupEnvironment& environment);
std::string setup_error_message(std::string_view details);

void delete_retired_polish_model(const std::filesystem::path& app_data_folder);
void watch_system_wake(SetupEnvironment& environment);
void auto_backup_scheduler(SetupEnvironment& environment);

}  // namespace ferrowhistle
