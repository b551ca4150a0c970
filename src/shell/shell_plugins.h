#pragma once
// The shell's plugins that this build provides, and the calls pages address to them
// ("plugin:<name>|<command>"), which never reach the command dispatcher.
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

#include "commands/dispatcher.h"
#include "shell/launch_at_login.h"

class QUrl;

namespace ferrowhistle::shell {

// "shell": hands links to the desktop, only mailto:, tel:, http:// and https:// ones.
class LinkOpener {
 public:
  // False when the link is outside the opening scope or the desktop refused it.
  bool open(std::string_view url) const;
  void open(const QUrl& url) const;
};

// "process": exit and relaunch. Both act through the run events of the event loop.
class ProcessControl {
 public:
  void exit(int code) const;
  void restart() const;
};

struct ShellPlugins {
  LinkOpener shell;
  LaunchAtLogin autostart;
  ProcessControl process;

  // The answer to a plugin call, or nothing when no plugin offers that command.
  std::optional<commands::CommandAnswer> handle_call(std::string_view name, const nlohmann::json& args);
};

inline constexpr std::string_view kPluginCallPrefix = "plugin:";

// "os": the platform the program was built for, as the pages name it ("linux", "macos", "windows").
std::string_view os_platform();

// "window": what a page may do with its own window: "plugin:window|hide", "plugin:window|minimize"
// and "plugin:window|start_dragging" (the pages draw their own title bars).
inline constexpr std::string_view kWindowCallPrefix = "plugin:window|";

}  // namespace ferrowhistle::shell
