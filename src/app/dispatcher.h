#pragma once
// Finds a page call's command by its exact name and runs its body inline or as a task.
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>
#include <unordered_map>

#include "app/command_args.h"
#include "app/command_table.h"

namespace ferrowhistle {
struct AppState;
class TaskRuntime;
namespace platform {
class Shell;
struct Platform;
}
}  // namespace ferrowhistle

namespace ferrowhistle::commands {

// The JSON text of a successful answer.
struct JsonText {
  std::string text;
};
JsonText json_answer(const nlohmann::ordered_json& value);
JsonText json_answer(const nlohmann::json& value);
inline JsonText null_answer() { return {"null"}; }

// A body's outcome: the answer's JSON, or one sentence for the page.
using CommandResult = std::expected<JsonText, std::string>;

struct CommandAnswer {
  bool ok;
  std::string body;  // JSON text when ok, else the error text
};
using Responder = std::function<void(CommandAnswer)>;

struct CommandCall {
  std::string name;
  CallPayload args;
  Responder respond;
};

// What a body can reach: the state, the shell, the runtime and the desktop's other facilities.
struct CommandContext {
  AppState& state;
  platform::Shell& shell;
  TaskRuntime& runtime;
  platform::Platform* platform = nullptr;
};

using CommandBody = std::function<CommandResult(CommandContext&, const CommandArgs&)>;

// The bodies that exist in this build; a table name without a body answers like an unknown name.
class CommandRegistry {
 public:
  // name must be in the command table (a programming error otherwise).
  void add(std::string_view name, CommandBody body);
  const CommandBody* find(std::string_view name) const;
  std::size_t size() const { return bodies_.size(); }

 private:
  std::unordered_map<std::string_view, CommandBody> bodies_;
};

class Dispatcher {
 public:
  Dispatcher(CommandContext context, CommandRegistry registry);
  // True when the call was taken (it is then answered exactly once); false for unknown names.
  bool dispatch(CommandCall call);

 private:
  void run(const CommandBody& body, const CommandCall& call);

  CommandContext context_;
  CommandRegistry registry_;
};

}  // namespace ferrowhistle::commands
