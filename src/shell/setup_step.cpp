/*
 * Connects the core's setup to the shell by filling a SetupEnvironment with objects, paths and
 * hooks, then handing it to run_setup_guarded. The tray comes in two stages: one hook builds the
 * menu model, another wraps it in an icon and stores that icon in the tray area. Opening the
 * database rebuilds the menu, because the first one is made from fixed starting values.
 */
#include "shell/setup_step.h"

#include <QApplication>

#include "app/setup.h"
#include "commands/areas.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "services/app_state/app_state.h"
#include "services/backup/backup_runs.h"
#include "services/diarization/diarization_state.h"
#include "services/dictation/auto_paste.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/take_presses.h"
#include "services/engine_init/idle_unload.h"
#include "services/paste/paste_state.h"
#include "services/paste/paste_targets.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/storage/open_database.h"
#include "services/tray/tray_menu.h"
#include "services/ui/main_window.h"
#include "services/ui/quick_recall.h"
#include "services/ui/tray_actions.h"
#include "services/ui/ui_state.h"
#include "shell/app_context.h"
#include "shell/qt_tray_icon.h"
#include "shell/shell_plugins.h"

namespace ferrowhistle::shell {

// The tray icon with its first menu, kept in the state. The icon is the program's window icon.
std::expected<void, std::string> SetupStep::create_tray_icon(platform::TrayMenu menu) {
  // The tray's callbacks capture this and the other objects directly, never the step: SetupStep is
  // a temporary in ShellApp::run, gone before the event loop delivers the first click.
  platform::Desktop& desktop = areas_.desktop;
  // Shared by the two handlers below, so the actions live as long as the icon's handlers do, after
  // this function has returned.
  auto actions = std::make_shared<ui::TrayActions>(ui::TrayActions{
      state_.db,
      state_.engine,
      desktop.shell,
      runtime_,
      [&desktop, &paste = areas_.paste()] { ui::show_main_window(desktop.shell, desktop.apps, paste); },
      [&process = process_] { process.exit(0); },
      [&presses = areas_.take_presses()] { presses.press(); },
      [&auto_paste = areas_.auto_paste()] { auto_paste.flip(); },
  });
  auto icon = std::make_shared<QtTrayIcon>(
      QApplication::windowIcon(), QString::fromStdString(product_name()),
      [actions](const std::string& id) { ui::handle_tray_menu_event(*actions, id); },
      [actions](platform::MouseButton button, platform::MouseButtonState state) {
        ui::handle_tray_icon_click(*actions, button, state);
      });
  // The menu is set before the icon is handed over: on failure the icon is destroyed on return and
  // the tray area never receives it.
  if (auto set = icon->set_menu(std::move(menu)); !set) {
    return std::unexpected("Failed to set tray menu: " + set.error());
  }
  areas_.tray().set_icon(std::move(icon));
  areas_.tray().follow_vocab_set_changes(desktop.shell);
  return {};
}

// The hooks called during setup may reach this step; the ones kept for later (the tray's actions,
// the backup timer) hold the shell's objects themselves.
void SetupStep::run() {
  // Local names let the hooks capture the objects themselves; capturing a reference by reference
  // refers to the object it names, so it stays valid after this function returns.
  commands::Areas& areas = areas_;
  platform::Desktop& desktop = areas.desktop;
  // Designated initialisers must follow the order in which SetupEnvironment declares its members,
  // so a new hook goes at its member's place, not simply at the end.
  SetupEnvironment environment{
      .state = state_,
      .runtime = runtime_,
      .desktop = desktop,
      .recording_shortcut = areas.recording_shortcut(),
      .temp_audio = areas.diarization().temp_audio,
      .cleanup_caches = areas.cleanup_caches(),
      .engine_first_ready = areas.engine_life().engine_first_ready,
      .window = window_,
      .app_data_folder = platform::paths::app_data_folder(),
      // The first menu: nothing recorded yet, auto-paste on.
      .build_tray_menu = [&areas]() -> std::expected<platform::TrayMenu, std::string> {
        return areas.tray().build_tray_menu(false, tray::TrayFigures{}, true);
      },
      .has_window_icon = [] { return !QApplication::windowIcon().isNull(); },
      .create_tray_icon = [this](platform::TrayMenu menu) { return create_tray_icon(std::move(menu)); },
      .show_quick_recall =
          [&desktop, &targets = areas.paste().targets, &recall = areas.ui_state().recall](
              const platform::KeyChord&, platform::KeyState key_state) {
            // The chord is ignored, since this hook serves one shortcut; the key state is passed
            // on so that a press and a release can be told apart.
            ui::show_quick_recall(desktop.shell, desktop.apps, targets, recall, key_state);
          },
      .start_paste_target_tracker =
          [this, &desktop, &areas] { paste_tracker_.start(desktop.apps, runtime_.clock(), areas.paste().targets); },
      .ensure_database = [this, &desktop, &areas]() -> std::expected<void, std::string> {
        auto opened = areas.library().ensure_at_start_up(desktop.shell, runtime_, platform::paths::app_data_folder());
        // The library holds the user's Auto-paste choice: the tray shows it from now on, page or not.
        if (opened) (void)areas.tray().rebuild_tray_menu();
        // Only the database's result counts: the rebuild's own result is discarded, so a menu that
        // could not be redrawn does not turn an opened library into a failed start.
        return opened;
      },
      .start_idle_unload =
          [this, &areas] {
            engine_init::idle_unload_task(state_.engine, areas.engine_life(), areas.dictation().recording.is_recording,
                                          areas.takes(), areas.cancels(), runtime_);
          },
      .run_automatic_backup =
          [&state = state_, &control = areas.backup(), secrets = &desktop.secrets] {
            // The backup places are worked out inside the hook, at each run, rather than once
            // during setup.
            backup::run_automatic_backup(state.db, backup::default_backup_places(control, secrets));
          },
      .auto_backup_enabled = [&control = areas.backup()] { return control.automatic.load(std::memory_order_acquire); },
      .remove_stale_backup_files =
          [&control = areas.backup(), secrets = &desktop.secrets] {
            // Built from the same control and secrets as the places of the automatic backup above;
            // change both together, or the clean-up may look elsewhere than the backup writes.
            backup::remove_stale_backup_files(backup::default_backup_places(control, secrets));
          },
  };
  // The environment is a local of this function, so a hook needed after setup has to be copied or
  // moved out of it.
  ferrowhistle::run_setup_guarded(environment);
}

}  // namespace ferrowhistle::shell
