/*
 * Turns a named call with JSON arguments into an action on the shell and an answer. Each branch
 * checks its arguments before it acts, and a name that matches no branch gives `nullopt`, so the
 * caller can tell an unknown call from a failed one. Closing, showing and asking about visibility
 * run on the calling thread; scripts and events are handed to the task runtime, so their answer
 * says only that the work was queued.
 */
#include "shell/test_hooks.h"

#include <cstdlib>
#include <string>

#include "commands/page_events.h"
#include "core/task_runtime.h"
#include "platform/shell.h"

namespace ferrowhistle::shell {

// Linked only into the test build of the program, where the hooks are always on.
bool test_hooks_enabled() { return true; }

std::optional<commands::CommandAnswer> handle_test_call(std::string_view name, const nlohmann::json& args,
                                                        platform::Shell& shell, TaskRuntime& runtime,
                                                        const WindowCloser& close_window) {
  if (name == "test:close_window") {
    // The tests run left to right, so `close_window` is reached only with a string; a window it
    // does not know gives the same error as a missing argument.
    const bool closed = args.is_object() && args.contains("window") && args["window"].is_string() &&
                        close_window(args["window"].get<std::string>());
    if (!closed) return commands::CommandAnswer{false, "test:close_window needs an existing window"};
    return commands::CommandAnswer{true, "null"};
  }
  if (name == "test:show_window") {
    if (!args.is_object() || !args.contains("window") || !args["window"].is_string()) {
      return commands::CommandAnswer{false, "test:show_window needs a window"};
    }
    shell.show_window(args["window"].get<std::string>());
    return commands::CommandAnswer{true, "null"};
  }
  if (name == "test:window_visible") {
    if (!args.is_object() || !args.contains("window") || !args["window"].is_string()) {
      return commands::CommandAnswer{false, "test:window_visible needs a window"};
    }
    return commands::CommandAnswer{true, shell.is_window_visible(args["window"].get<std::string>()) ? "true" : "false"};
  }
  if (name == "test:eval_script") {
    if (!args.is_object() || !args.contains("window") || !args["window"].is_string() || !args.contains("script") ||
        !args["script"].is_string()) {
      return commands::CommandAnswer{false, "test:eval_script needs a window and a script"};
    }
    // The strings are copied into the task because `args` may be gone when it runs. `shell` is
    // held by reference and has to outlive the task.
    runtime.spawn([&shell, window = args["window"].get<std::string>(), script = args["script"].get<std::string>()] {
      shell.eval_script(window, script);
    });
    return commands::CommandAnswer{true, "null"};
  }
  if (name != "test:emit_event") return std::nullopt;
  if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
    return commands::CommandAnswer{false, "test:emit_event needs an event name"};
  }
  // Looked up before the task is queued, while an undeclared event can still be refused in the
  // answer.
  const auto event = commands::find_page_event(args["event"].get<std::string>());
  if (!event) return commands::CommandAnswer{false, "test:emit_event: the core declares no such event"};
  nlohmann::ordered_json payload = args.value("payload", nlohmann::json());
  // A missing or non-string window is no error here: it is passed on as an empty name.
  std::string window = args.contains("window") && args["window"].is_string() ? args["window"].get<std::string>() : "";
  runtime.spawn([&shell, event = *event, payload = std::move(payload), window = std::move(window)] {
    shell.emit_json(window, event, payload);
  });
  return commands::CommandAnswer{true, "null"};
}

}  // namespace ferrowhistle::shell
