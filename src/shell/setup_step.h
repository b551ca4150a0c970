#pragma once
// The setup step as the shell runs it: gathers what the core's setup needs from the shell and
// the desktop, then runs it once on the main thread before the event loop starts.
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "platform/start_arguments.h"
#include "platform/tray_icon.h"

namespace ferrowhistle {
struct AppState;
class TaskRuntime;
namespace commands {
struct Areas;
}
namespace paste {
class PasteTargetTracker;
}
}  // namespace ferrowhistle

namespace ferrowhistle::shell {

class ProcessControl;

class SetupStep {
 public:
  // `window`: how the main window starts; `process` is the shell's exit, which the tray's Quit uses.
  SetupStep(AppState& state, commands::Areas& areas, TaskRuntime& runtime, paste::PasteTargetTracker& paste_tracker,
            const ProcessControl& process, platform::StartArguments::Window window)
      : state_(state),
        areas_(areas),
        runtime_(runtime),
        paste_tracker_(paste_tracker),
        process_(process),
        window_(window) {}

  // A failure is logged, written to the crash log and shown; the program keeps running without
  // global shortcuts.
  void run();

 private:
  std::expected<void, std::string> create_tray_icon(platform::TrayMenu menu);

  AppState& state_;
  commands::Areas& areas_;
  TaskRuntime& runtime_;
  paste::PasteTargetTracker& paste_tracker_;
  const ProcessControl& process_;
  platform::StartArguments::Window window_;
};

}  // namespace ferrowhistle::shell
