#pragma once
// The invoke handler: every call of a page goes to a plugin, a test hook or the command
// dispatcher, and is answered exactly once.
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"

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

// What a page may send in one call, counted in characters of its text: far more than any command
// needs, and a whole export's file content for write_export_file, but never enough to make the
// core's copies of it exhaust memory.
inline constexpr std::size_t kMaxCommandNameChars = 256;
inline constexpr std::size_t kMaxArgumentChars = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxExportArgumentChars = 64 * 1024 * 1024;
// One whole message on the page channel (a call with its arguments quoted once more): refused in
// the page before it is sent, since the program parses a message whole before any call sees it.
inline constexpr std::size_t kMaxChannelMessageChars = 80 * 1024 * 1024;

inline constexpr std::string_view kCommandNameTooLong = "The command name is too long.";

// The refusal of a call to command whose arguments are longer than allowed, or nothing.
std::optional<std::string> oversized_arguments(std::string_view command, std::size_t argument_chars);

// A page's call about its own window (the action after "plugin:window|"), or nothing when there is
// no such action.
using OwnWindowCall =
    std::function<std::optional<commands::CommandAnswer>(std::string_view window, std::string_view action)>;

// More test calls, answered when the shared ones know the name not (set only with the test hooks on).
using TestCall =
    std::function<std::optional<commands::CommandAnswer>(std::string_view name, const nlohmann::json& args)>;

class PageCalls {
 public:
  // close_window: set only when the test hooks are on.
  PageCalls(commands::Dispatcher& dispatcher, ShellPlugins& plugins, platform::Shell& shell, TaskRuntime& runtime,
            std::function<bool(std::string_view window)> close_window, OwnWindowCall own_window = {},
            TestCall more_tests = {});

  void handle(PageBridge& page, int call_id, const QString& command, const QString& args_json);

 private:
  commands::Dispatcher& dispatcher_;
  ShellPlugins& plugins_;
  platform::Shell& shell_;
  TaskRuntime& runtime_;
  std::function<bool(std::string_view window)> close_window_;
  OwnWindowCall own_window_;
  TestCall more_tests_;
};

}  // namespace ferrowhistle::shell
