/*
 * Takes a page call from its name to a single answer. Registration files each body in a map under
 * its command name, and the dispatcher then owns that registry and looks calls up in it. Inline
 * calls run on the calling thread, others in a spawned task, and both end in the same run step.
 * There the body's result, or the text of a caught exception, goes through a wrapper that lets
 * only the first reply reach the responder.
 */
#include "commands/dispatcher.h"

#include <atomic>

#include "core/crash_log.h"
#include "core/log.h"
#include "core/task_runtime.h"
#include "util/json_text.h"

namespace ferrowhistle::commands {
namespace {
constexpr log::Logger kLog{"ferrowhistle::app::dispatcher"};
}

JsonText json_answer(const nlohmann::ordered_json& value) { return {json_text::dump(value)}; }
JsonText json_answer(const nlohmann::json& value) { return {json_text::dump(nlohmann::ordered_json(value))}; }

CommandRegistry::Entry& CommandRegistry::entry_for(const CommandDescription& declaration) {
  const auto [it, added] =
      bodies_.try_emplace(declaration.name, Entry{.declaration = declaration, .body = {}, .deferred = {}});
  if (!added) crash_log::panic("command declared twice");
  declarations_.push_back(declaration);
  return it->second;
}

const CommandRegistry::Entry* CommandRegistry::find(std::string_view name) const {
  const auto it = bodies_.find(name);
  return it == bodies_.end() ? nullptr : &it->second;
}

Dispatcher::Dispatcher(CommandContext context, CommandRegistry registry)
    : context_(context), registry_(std::move(registry)) {}

bool Dispatcher::dispatch(CommandCall call) {
  const CommandRegistry::Entry* entry = registry_.find(call.name);
  if (entry == nullptr) return false;
  if (entry->declaration.mode == CommandMode::Inline) {
    run(*entry, call);
  } else {
    // The task keeps this and a pointer into registry_, so the dispatcher must outlive it. The
    // call is moved in because the parameter ends with dispatch.
    context_.runtime.spawn([this, entry, call = std::move(call)] { run(*entry, call); });
  }
  return true;
}

namespace {

CommandAnswer to_answer(CommandResult result) {
  return result ? CommandAnswer{true, std::move(result->text)} : CommandAnswer{false, std::move(result.error())};
}

// Answers a call exactly once, whichever thread replies first.
Reply reply_once(const Responder& respond) {
  // Copies of the reply share this flag. exchange returns false to the first caller and true to
  // later ones, whose results are dropped.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [respond, answered](CommandResult result) {
    if (!answered->exchange(true)) respond(to_answer(std::move(result)));
  };
}

}  // namespace

void Dispatcher::run(const CommandRegistry::Entry& entry, const CommandCall& call) {
  const Reply reply = reply_once(call.respond);
  try {
    const CommandArgs args(call.name, call.args);
    if (entry.deferred) {
      entry.deferred(context_, args, reply);
    } else {
      reply(entry.body(context_, args));
    }
  } catch (const ArgumentError& error) {
    reply(std::unexpected(std::string(error.what())));
  } catch (const std::exception& error) {
    // A body must answer with a sentence; an escaped exception is a fault worth logging.
    kLog.error("command {} failed: {}", call.name, error.what());
    reply(std::unexpected(std::string(error.what())));
  }
}

}  // namespace ferrowhistle::commands
