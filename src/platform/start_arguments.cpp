/*
 * Turns the command line into one StartArguments, where the version argument counts only when it
 * stands alone.
 */
#include "platform/start_arguments.h"

#include "core/program_version.h"
#include "platform/shortcut_command_line.h"

namespace ferrowhistle::platform {

StartArguments read_start_arguments(int argc, const char* const* argv) {
  StartArguments asked;
  if (argc == 2 && std::string_view(argv[1]) == core::kVersionArgument) {
    asked.version = true;
    return asked;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    // The first action named wins; later ones are ignored.
    if (argument == kToggleRecordingArgument && !asked.action) asked.action = InstanceRequest::ToggleRecording;
    if (argument == kQuickRecallArgument && !asked.action) asked.action = InstanceRequest::QuickRecall;
    if (argument == kAutostartArgument) asked.window = StartArguments::Window::HiddenAtLogin;
    // Only a window still Shown changes here, while the autostart argument sets its value
    // regardless, so with both given, in either order, the result is HiddenAtLogin.
    if (argument == kBackgroundArgument && asked.window == StartArguments::Window::Shown) {
      asked.window = StartArguments::Window::HiddenForAction;
    }
  }
  return asked;
}

}  // namespace ferrowhistle::platform
