#pragma once
// The desktop shell: a builder that collects the plugins, the managed state and the handlers, and
// the application it builds, which owns the Qt application, the windows and the core's runtime.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.h"
#include "platform/display_session.h"
#include "platform/start_arguments.h"
#include "shell/app_context.h"
#include "shell/run_events.h"
#include "shell/window_events.h"

namespace ferrowhistle {
struct AppState;
namespace platform {
class AudioInputHost;
}
namespace dictation {
class StartupPresses;
}
}  // namespace ferrowhistle

namespace ferrowhistle::shell {

class InstanceListener;
class SocketRequests;

using WindowEventHandler = std::function<bool(platform::Shell& shell, ui::RecallShown& recall, const ui::Delayed& after,
                                              std::string_view label, WindowEvent event)>;

class ShellApp;

class ShellBuilder {
 public:
  ShellBuilder();
  ~ShellBuilder();
  ShellBuilder(ShellBuilder&&) noexcept;

  // The socket a later launch asks to show the main window through (none: no such asking), and
  // what answers its requests from the start on (kept beside it).
  ShellBuilder& listen_for_launches(std::unique_ptr<InstanceListener> listener,
                                    std::shared_ptr<SocketRequests> requests);
  // The presses of every route held while the program starts; required. The build routes the
  // shortcut key's presses to them, and the run hands them over once the take path is ready.
  ShellBuilder& hold_presses_at_start(std::shared_ptr<dictation::StartupPresses> presses);
  // The kind of graphical session the program runs in, which the desktop is chosen for.
  ShellBuilder& in_session(platform::DisplaySession session);
  // How the main window starts, as the command line asked.
  ShellBuilder& with_window(platform::StartArguments::Window window);
  // The sound system, coming up beside the start; the build asks for it without waiting on it.
  ShellBuilder& use_audio(std::function<std::shared_ptr<platform::AudioInputHost>()> audio);
  // The one state record of the program; commands reach it through their context.
  ShellBuilder& manage(std::unique_ptr<AppState> state);
  ShellBuilder& on_window_event(WindowEventHandler handler);
  // The dispatcher over these command bodies becomes the invoke handler.
  ShellBuilder& invoke_handler(commands::CommandRegistry registry);

  // Creates the Qt application and the windows; throws std::runtime_error when that fails.
  std::unique_ptr<ShellApp> build(int& argc, char** argv, AppContext context);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

class ShellApp {
 public:
  // What it owns, defined where it is built.
  struct Parts;
  ~ShellApp();
  // Runs the setup step, then the event loop; ends the process.
  [[noreturn]] void run();

 private:
  friend class ShellBuilder;
  explicit ShellApp(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace ferrowhistle::shell
