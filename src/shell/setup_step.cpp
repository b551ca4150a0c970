#include "shell/setup_step.h"

#include <thread>

#include "app/setup.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "services/engine_init/idle_unload.h"
#include "services/engine_init/model_files.h"
#include "services/paste/paste_targets.h"
#include "services/storage/open_database.h"
#include "services/ui/quick_recall.h"

namespace ferrowhistle::shell {
namespace {

// The same folder the engine looks in for shipped models.
std::optional<std::filesystem::path> resource_folder() {
  auto folder = engine_init::bundle_resource_folder();
  if (!folder) return std::nullopt;
  return *folder;
}

}  // namespace

void run_setup_guarded(ShellServices& services) {
  platform::Platform& platform = services.platform;
  SetupEnvironment environment{services.state,
                               services.runtime,
                               platform,
                               services.recording_shortcut,
                               services.arguments,
                               resource_folder(),
                               platform::paths::app_data_folder(),
                               {},
                               {},
                               {},
                               {},
                               {},
                               {},
                               {}};
  environment.show_quick_recall = [&platform](const platform::KeyChord&, platform::KeyState key_state) {
    ui::show_quick_recall(*platform.shell, *platform.apps, key_state);
  };
  environment.start_paste_target_tracker = [&platform, &services] {
    std::thread tracker(
        [apps = platform.apps, &clock = services.runtime.clock()] { paste::track_paste_target(*apps, clock); });
    pthread_setname_np(tracker.native_handle(), "paste-target-tr");
    tracker.detach();
  };
  environment.ensure_database = [&services]() -> std::expected<void, std::string> {
    return storage::ensure_database(services.state, storage::DatabaseOpening::AtStartUp);
  };
  environment.start_idle_unload = [&services] { engine_init::idle_unload_task(services.state, services.runtime); };
  ferrowhistle::run_setup_guarded(environment);
}

}  // namespace ferrowhistle::shell
