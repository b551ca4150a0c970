#pragma once
// Finds a page call's command by its exact name and runs its body inline or as a task.
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>
#include <unordered_map>

#include "commands/command_args.h"
#include "commands/command_decl.h"

namespace ferrowhistle {
struct AppState;
class TaskRuntime;
namespace platform {
class Shell;
}  // namespace platform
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

// A service's value as JSON (through its to_json), or its sentence unchanged.
template <class T>
CommandResult expected_answer(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json_answer(nlohmann::ordered_json(*result));
}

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

struct Areas;

// What a body can reach: the state, the areas' objects (the desktop's facilities among them) and
// the runtime.
struct CommandContext {
  AppState& state;
  Areas& areas;
  TaskRuntime& runtime;

  // The desktop's shell: the one road to the windows.
  platform::Shell& shell() const;
};

using CommandBody = std::function<CommandResult(CommandContext&, const CommandArgs&)>;

// A body that answers later, from any thread: it reads its arguments before it returns, hands its
// work elsewhere (the blocking pool) and calls the reply once when done. Inline commands whose
// work is long use it so that the thread delivering page calls is not held.
using Reply = std::function<void(CommandResult)>;
using DeferredBody = std::function<void(CommandContext&, const CommandArgs&, Reply)>;

// The page commands of this build, each a declaration with its body; any other name is unknown.
class CommandRegistry {
 public:
  struct Entry {
    CommandDescription declaration;
    CommandBody body;
    DeferredBody deferred;
  };
  // A body that reads its arguments through Decl: CommandResult(CommandContext&, const Args<Decl>&).
  template <const auto& Decl, class Body>
  void add(Body body) {
    entry_for(describe(Decl)).body = [body = std::move(body)](CommandContext& context, const CommandArgs& args) {
      return CommandResult(body(context, Args<Decl>(args)));
    };
  }
  // The same for a body that answers later: void(CommandContext&, const Args<Decl>&, Reply).
  template <const auto& Decl, class Body>
  void add_deferred(Body body) {
    entry_for(describe(Decl)).deferred = [body = std::move(body)](CommandContext& context, const CommandArgs& args,
                                                                  Reply reply) {
      body(context, Args<Decl>(args), std::move(reply));
    };
  }

  // The entry with exactly this name (byte for byte), or nullptr.
  const Entry* find(std::string_view name) const;
  std::size_t size() const { return bodies_.size(); }
  // The declarations, in the order they were added.
  const std::vector<CommandDescription>& declarations() const { return declarations_; }

 private:
  // A name declared twice is a programming error.
  Entry& entry_for(const CommandDescription& declaration);
  std::unordered_map<std::string_view, Entry> bodies_;
  std::vector<CommandDescription> declarations_;
};

class Dispatcher {
 public:
  Dispatcher(CommandContext context, CommandRegistry registry);
  // True when the call was taken (it is then answered exactly once); false for unknown names.
  bool dispatch(CommandCall call);

 private:
  void run(const CommandRegistry::Entry& entry, const CommandCall& call);

  CommandContext context_;
  CommandRegistry registry_;
};

}  // namespace ferrowhistle::commands
