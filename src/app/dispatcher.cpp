/*
 * Looks a page call's name up first in the command table and then among the registered bodies, and
 * refuses the call when either lookup fails. A call that is taken runs on the calling thread or as
 * a spawned task, as its table entry says. Both ways end in the same step, which turns a result,
 * an error or a standard exception into one answer.
 */
#include "app/dispatcher.h"

#include "app/crash_log.h"
#include "app/log.h"
#include "app/task_runtime.h"
#include "util/json_text.h"

namespace ferrowhistle::commands {
namespace {
constexpr log::Logger kLog{"ferrowhistle::app::dispatcher"};
}

JsonText json_answer(const nlohmann::ordered_json& value) { return {json_text::dump(value)}; }
JsonText json_answer(const nlohmann::json& value) { return {json_text::dump(nlohmann::ordered_json(value))}; }

void CommandRegistry::add(std::string_view name, CommandBody body) {
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) crash_log::panic("command body registered for a name outside the command table");
  // The key is the table's own text because the map holds only a view of it; the caller's name may
  // be gone later. Registering a name again replaces its body.
  bodies_[spec->name] = std::move(body);
}

const CommandBody* CommandRegistry::find(std::string_view name) const {
  const auto it = bodies_.find(name);
  return it == bodies_.end() ? nullptr : &it->second;
}

Dispatcher::Dispatcher(CommandContext context, CommandRegistry registry)
    : context_(context), registry_(std::move(registry)) {}

bool Dispatcher::dispatch(CommandCall call) {
  const CommandSpec* spec = find_command(call.name);
  if (spec == nullptr) return false;
  const CommandBody* body = registry_.find(spec->name);
  if (body == nullptr) return false;
  if (spec->mode == CommandMode::Inline) {
    run(*body, call);
  } else {
    // The task keeps bare pointers to this dispatcher and to a body in its registry, so the
    // dispatcher must outlive it.
    context_.runtime.spawn([this, body, call = std::move(call)] { run(*body, call); });
  }
  return true;
}

void Dispatcher::run(const CommandBody& body, const CommandCall& call) {
  CommandAnswer answer;
  try {
    const CommandArgs args(call.name, call.args);
    CommandResult result = body(context_, args);
    answer = result ? CommandAnswer{true, std::move(result->text)} : CommandAnswer{false, std::move(result.error())};
  } catch (const ArgumentError& error) {
    answer = {false, error.what()};
  } catch (const std::exception& error) {
    // A body must answer with a sentence; an escaped exception is a fault worth logging.
    kLog.error("command {} failed: {}", call.name, error.what());
    answer = {false, error.what()};
  }
  call.respond(std::move(answer));
}

}  // namespace ferrowhistle::commands
