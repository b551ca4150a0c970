#pragma once
// The setup step as the shell runs it: gathers what the core's setup needs from the shell and
// the desktop, then runs it once on the main thread before the event loop starts.
#include <functional>
#include <string>
#include <vector>

namespace ferrowhistle {
struct AppState;
class TaskRuntime;
class RecordingShortcut;
namespace platform {
struct Platform;
}
namespace commands {
struct Areas;
}
namespace paste {
class PasteTargetTracker;
}
}  // namespace ferrowhistle

namespace ferrowhistle::shell {

struct ShellServices {
  AppState& state;
  commands::Areas& areas;
  TaskRuntime& runtime;
  platform::Platform& platform;
  RecordingShortcut& recording_shortcut;
  paste::PasteTargetTracker& paste_tracker;
  std::vector<std::string> arguments;  // after the program path
  std::function<void()> quit;          // the shell's exit with code 0
};

void run_setup_guarded(ShellServices& services);

}  // namespace ferrowhistle::shell
