#include "shell/setup_step.h"

#include <QApplication>

#include "app/setup.h"
#include "commands/areas.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "services/app_state/app_state.h"
#include "services/backup/backup_runs.h"
#include "services/engine_init/idle_unload.h"
#include "services/paste/paste_targets.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/storage/open_database.h"
#include "services/tray/tray_menu.h"
#include "services/ui/main_window.h"
#include "services/ui/quick_recall.h"
#include "services/ui/tray_actions.h"
#include "shell/app_context.h"
#include "shell/qt_tray_icon.h"

namespace ferrowhistle::shell {
namespace {

// The tray icon with its first menu, kept in the state. The icon is the program's window icon.
std::expected<void, std::string> create_tray_icon(ShellServices& services, platform::TrayMenu menu) {
  platform::Platform& platform = services.platform;
  auto actions = std::make_shared<ui::TrayActions>(ui::TrayActions{
      services.state,
      *platform.shell,
      services.runtime,
      [&platform, &paste = services.areas.paste] { ui::show_main_window(*platform.shell, *platform.apps, paste); },
      services.quit,
      [shortcut = &services.recording_shortcut] { shortcut->toggle_recording_from_hotkey(); },
  });
  auto icon = std::make_shared<QtTrayIcon>(
      QApplication::windowIcon(), QString::fromStdString(product_name()),
      [actions](const std::string& id) { ui::handle_tray_menu_event(*actions, id); },
      [actions](platform::MouseButton button, platform::MouseButtonState state) {
        ui::handle_tray_icon_click(*actions, button, state);
      });
  if (auto set = icon->set_menu(std::move(menu)); !set) {
    return std::unexpected("Failed to set tray menu: " + set.error());
  }
  services.areas.tray.set_icon(std::move(icon));
  services.areas.tray.follow_vocab_set_changes(*platform.shell);
  return {};
}

}  // namespace

void run_setup_guarded(ShellServices& services) {
  platform::Platform& platform = services.platform;
  SetupEnvironment environment{services.state,
                               services.runtime,
                               platform,
                               services.recording_shortcut,
                               services.areas.diarization.temp_audio,
                               services.areas.cleanup_caches,
                               services.areas.engine_life.engine_first_ready,
                               services.arguments,
                               platform::paths::app_data_folder(),
                               {},
                               {},
                               {},
                               {},
                               {},
                               {},
                               {},
                               {},
                               {},
                               {}};
  // The first menu: nothing recorded yet, auto-paste on.
  environment.build_tray_menu = [&services]() -> std::expected<platform::TrayMenu, std::string> {
    return services.areas.tray.build_tray_menu(false, tray::TrayFigures{}, true);
  };
  environment.has_window_icon = [] { return !QApplication::windowIcon().isNull(); };
  environment.create_tray_icon = [&services](platform::TrayMenu menu) {
    return create_tray_icon(services, std::move(menu));
  };
  environment.show_quick_recall = [&platform, &targets = services.areas.paste.targets,
                                   &recall = services.areas.ui_state.recall](const platform::KeyChord&,
                                                                             platform::KeyState key_state) {
    ui::show_quick_recall(*platform.shell, *platform.apps, targets, recall, key_state);
  };
  environment.start_paste_target_tracker = [&platform, &services] {
    services.paste_tracker.start(*platform.apps, services.runtime.clock(), services.areas.paste.targets);
  };
  environment.ensure_database = [&services, &platform]() -> std::expected<void, std::string> {
    return services.areas.library.ensure_at_start_up(*platform.shell, services.runtime,
                                                     platform::paths::app_data_folder());
  };
  environment.start_idle_unload = [&services] {
    engine_init::idle_unload_task(services.state.engine, services.areas.engine_life,
                                  services.areas.dictation.recording.is_recording, services.areas.takes,
                                  services.areas.cancels, services.runtime);
  };
  // Runs on a timer long after setup: it holds the shell's objects, not the setup's services.
  environment.run_automatic_backup = [&state = services.state, &control = services.areas.backup,
                                      secrets = platform.secrets] {
    backup::run_automatic_backup(state, backup::default_backup_places(control, secrets));
  };
  environment.remove_stale_backup_files = [&control = services.areas.backup, secrets = platform.secrets] {
    backup::remove_stale_backup_files(backup::default_backup_places(control, secrets));
  };
  environment.auto_backup_enabled = [&control = services.areas.backup] {
    return control.automatic.load(std::memory_order_acquire);
  };
  ferrowhistle::run_setup_guarded(environment);
}

}  // namespace ferrowhistle::shell
