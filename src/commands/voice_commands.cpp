// The voice command family: the list and editor of stored commands, their import, and the key
// names the step editor offers.
#include <fmt/format.h>

#include "commands/families.h"
#include "commands/platform_access.h"
#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/database/records_json.h"
#include "services/database/records_read.h"
#include "services/voice_commands/command_store.h"
#include "services/voice_commands/runner.h"
#include "services/voice_commands/step_keys.h"

namespace ferrowhistle::commands {
namespace {

using database::VoiceCommand;

[[noreturn]] void refuse_argument(const CommandArgs& args, std::string_view key, const std::string& reason) {
  throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", key, args.command(), reason));
}

VoiceCommand command_argument(const CommandArgs& args) {
  auto command = database::read_voice_command_json(args.required<nlohmann::json>("command"));
  if (!command) refuse_argument(args, "command", command.error());
  return std::move(*command);
}

// The whole list is read before the database is touched: one unreadable element refuses the call.
std::vector<VoiceCommand> command_list_argument(const CommandArgs& args) {
  const auto value = args.required<nlohmann::json>("commands");
  if (!value.is_array()) refuse_argument(args, "commands", "invalid type, expected a sequence");
  std::vector<VoiceCommand> list;
  for (const nlohmann::json& element : value) {
    auto command = database::read_voice_command_json(element);
    if (!command) refuse_argument(args, "commands", command.error());
    list.push_back(std::move(*command));
  }
  return list;
}

CommandResult list_voice_commands(CommandContext& context, const CommandArgs&) {
  return expected_answer(voice_commands::list_voice_commands(context.state));
}

CommandResult save_voice_command(CommandContext& context, const CommandArgs& args) {
  return expected_answer(voice_commands::save_voice_command(context.state, command_argument(args)));
}

CommandResult delete_voice_command(CommandContext& context, const CommandArgs& args) {
  return expected_answer(voice_commands::delete_voice_command(context.state, args.required<std::string>("id")));
}

CommandResult import_voice_commands(CommandContext& context, const CommandArgs& args) {
  const auto list = command_list_argument(args);
  auto summary = voice_commands::import_voice_commands(context.state, list);
  if (!summary) return std::unexpected(std::move(summary.error()));
  return json_answer(nlohmann::ordered_json{{"added", summary->added}, {"skipped", summary->skipped}});
}

CommandResult voice_command_keys(CommandContext&, const CommandArgs&) {
  nlohmann::ordered_json keys = nlohmann::ordered_json::array();
  for (const auto& key : voice_commands::voice_command_keys()) keys.push_back({{"id", key.id}, {"label", key.label}});
  return json_answer(keys);
}

CommandResult run_outcome(const voice_commands::VoiceCommandOutcome& outcome) {
  return outcome ? CommandResult(json_answer(nlohmann::ordered_json(*outcome))) : std::unexpected(outcome.error());
}

// The database part runs here; the rest waits for the paste lock without holding a thread and then
// runs on the blocking pool, holding the lock until its steps are done.
void run_voice_command(CommandContext& context, const CommandArgs& args, Reply reply) {
  const auto id = args.required<std::string>("id");
  const auto auto_paste = args.required<bool>("autoPaste");
  auto desk = paste_desk(context);
  auto begun = voice_commands::begin_voice_command(context.state, desk, id, auto_paste);
  if (auto* outcome = std::get_if<voice_commands::VoiceCommandOutcome>(&begun)) {
    reply(run_outcome(*outcome));
    return;
  }
  desk.lock.lock(
      [&context, job = std::get<voice_commands::VoiceCommandJob>(std::move(begun)), reply](AsyncMutex::Lease lease) {
        context.runtime.spawn_blocking([&context, job, reply, lease = std::move(lease)]() mutable {
          auto desk = paste_desk(context);
          const auto outcome = voice_commands::finish_voice_command(desk, job);
          lease.reset();
          reply(run_outcome(outcome));
        });
      });
}

}  // namespace

void register_voice_command_commands(CommandRegistry& registry) {
  registry.add("list_voice_commands", list_voice_commands);
  registry.add("save_voice_command", save_voice_command);
  registry.add("delete_voice_command", delete_voice_command);
  registry.add("import_voice_commands", import_voice_commands);
  registry.add("voice_command_keys", voice_command_keys);
  registry.add_deferred("run_voice_command", run_voice_command);
}

}  // namespace ferrowhistle::commands
