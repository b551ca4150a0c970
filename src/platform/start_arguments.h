#pragma once
// What the command line asks of a start of the program, read in one place. The entry reads it
// before it loads the program's library (to know whether to take the running program's place and
// whether to put back a version an update never confirmed); the library acts on it: it alone says
// the version, since a version whose library cannot load here must not answer the updater's start
// check.
#include <optional>
#include <string_view>

#include "platform/linux/instance/instance_socket.h"

namespace ferrowhistle::platform {

// What the item the program registers to start at login passes.
inline constexpr std::string_view kAutostartArgument = "--autostart";

struct StartArguments {
  // The version argument alone: the version line and nothing else (the updater's start check).
  bool version = false;
  // An action for the running program: handed over, never run here.
  std::optional<InstanceRequest> action;
  // How the main window starts: in the tray, hidden, at login or for the command-line client's
  // action (the program the user types into keeps the focus).
  enum class Window { Shown, HiddenAtLogin, HiddenForAction };
  Window window = Window::Shown;

  // Whether this start runs the program, and so takes the running program's place.
  bool runs_program() const { return !version && !action; }
};

// `argv[0]` is the program; arguments nobody asks about are left for the toolkit.
StartArguments read_start_arguments(int argc, const char* const* argv);

}  // namespace ferrowhistle::platform
