#pragma once
// The invoke handler: every call of a page goes to a plugin, a test hook or the command
// dispatcher, and is answered exactly once.
#include <QString>

#include <functional>
#include <string_view>

namespace ferrowhistle {
class TaskRuntime;
namespace commands {
class Dispatcher;
}
namespace platform {
class Shell;
}
}  // namespace ferrowhistle

namespace ferrowhistle::shell {

class PageBridge;
struct ShellPlugins;

class PageCalls {
 public:
  // close_window: set only when the test hooks are on.
  PageCalls(commands::Dispatcher& dispatcher, ShellPlugins& plugins, platform::Shell& shell, TaskRuntime& runtime,
            std::function<bool(std::string_view window)> close_window);

  void handle(PageBridge& page, int call_id, const QString& command, const QString& args_json);

 private:
  commands::Dispatcher& dispatcher_;
  ShellPlugins& plugins_;
  platform::Shell& shell_;
  TaskRuntime& runtime_;
  std::function<bool(std::string_view window)> close_window_;
};

}  // namespace ferrowhistle::shell
