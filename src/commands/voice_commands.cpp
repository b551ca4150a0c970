// The voice command family: the list and editor of stored commands, their import, and the key
// names the step editor offers.
#include <fmt/format.h>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/async_mutex.h"
#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/database/records_json.h"
#include "services/database/records_read.h"
#include "services/voice_commands/command_store.h"
#include "services/voice_commands/runner.h"
#include "services/voice_commands/step_keys.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

using database::VoiceCommand;

// Throws instead of returning an error, so a malformed argument ends the command before its store
// call. For the key `commands` the text begins "invalid args `commands` for command", then gives
// the command and, after a colon, the reason.
[[noreturn]] void refuse_argument(std::string_view command, std::string_view key, const std::string& reason) {
  throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason));
}

constexpr Field kVoiceCommandInput[] = {{"phrase", text}, {"steps", voice_command_steps}, {"enabled", flag}};
constexpr Type voice_command_input = record("VoiceCommandInput", kVoiceCommandInput);
constexpr Field kVoiceCommandImport[] = {{"added", integer}, {"skipped", integer}};
constexpr Field kVoiceCommandKey[] = {{"id", text}, {"label", text}};
constexpr Type voice_command_key = record("VoiceCommandKey", kVoiceCommandKey);
constexpr Field kVoiceCommandRun[] = {{"ran", flag}, {"message", text}};

// Reads the single command that save_voice_command stores. As refuse_argument does not return, the
// value is taken only when reading succeeded.
template <const auto& Decl>
VoiceCommand command_argument(const Args<Decl>& args) {
  auto command = database::read_voice_command_json(args.template get<"command">());
  if (!command) refuse_argument(args.command(), "command", command.error());
  return std::move(*command);
}

// The whole list is read before the database is touched: one unreadable element refuses the call.
template <const auto& Decl>
std::vector<VoiceCommand> command_list_argument(const Args<Decl>& args) {
  const auto value = args.template get<"commands">();
  // Checked before the loop because iterating a JSON object would walk its values, and iterating
  // null would pass for an empty list.
  if (!value.is_array()) refuse_argument(args.command(), "commands", "invalid type, expected a sequence");
  std::vector<VoiceCommand> list;
  for (const nlohmann::json& element : value) {
    auto command = database::read_voice_command_json(element);
    // Stops at the first bad element: with three commands of which the second is unreadable, the
    // first is dropped with the list and the third is not read.
    if (!command) refuse_argument(args.command(), "commands", command.error());
    list.push_back(std::move(*command));
  }
  return list;
}

constexpr auto kListVoiceCommands = command("list_voice_commands", Task, list_of(voice_command));
CommandResult list_voice_commands(CommandContext& context, const Args<kListVoiceCommands>&) {
  return expected_answer(voice_commands::list_voice_commands(context.state.db));
}

constexpr auto kSaveVoiceCommand =
    command("save_voice_command", Task, voice_command, required<nlohmann::json>("command", voice_command));
CommandResult save_voice_command(CommandContext& context, const Args<kSaveVoiceCommand>& args) {
  return expected_answer(voice_commands::save_voice_command(context.state.db, command_argument(args)));
}

constexpr auto kDeleteVoiceCommand = command("delete_voice_command", Task, flag, required<std::string>("id"));
CommandResult delete_voice_command(CommandContext& context, const Args<kDeleteVoiceCommand>& args) {
  return expected_answer(voice_commands::delete_voice_command(context.state.db, args.get<"id">()));
}

constexpr auto kImportVoiceCommands = command("import_voice_commands", Task, shape(kVoiceCommandImport),
                                              required<nlohmann::json>("commands", list_of(voice_command_input)));
CommandResult import_voice_commands(CommandContext& context, const Args<kImportVoiceCommands>& args) {
  const auto list = command_list_argument(args);
  auto summary = voice_commands::import_voice_commands(context.state.db, list);
  if (!summary) return std::unexpected(std::move(summary.error()));
  return json_answer(nlohmann::ordered_json{{"added", summary->added}, {"skipped", summary->skipped}});
}

constexpr auto kVoiceCommandKeys = command("voice_command_keys", Inline, list_of(voice_command_key));
CommandResult voice_command_keys(CommandContext&, const Args<kVoiceCommandKeys>&) {
  // Starts as an explicit array so that having no keys gives [] and not null.
  nlohmann::ordered_json keys = nlohmann::ordered_json::array();
  for (const auto& key : voice_commands::voice_command_keys()) keys.push_back({{"id", key.id}, {"label", key.label}});
  return json_answer(keys);
}

// The conversion to CommandResult in the first branch settles the type of the whole expression,
// which lets the error branch convert to it as well.
CommandResult run_outcome(const voice_commands::VoiceCommandOutcome& outcome) {
  return outcome ? CommandResult(json_answer(nlohmann::ordered_json(*outcome))) : std::unexpected(outcome.error());
}

constexpr auto kRunVoiceCommand = command("run_voice_command", Task, shape(kVoiceCommandRun),
                                          required<std::string>("id"), required<bool>("autoPaste"));
// The database part runs here; the rest waits for the paste lock without holding a thread and then
// runs on the blocking pool, holding the lock until its steps are done.
void run_voice_command(CommandContext& context, const Args<kRunVoiceCommand>& args, Reply reply) {
  const auto id = args.get<"id">();
  const auto auto_paste = args.get<"autoPaste">();
  paste::PasteDesk& desk = context.areas.paste_desk();
  // Gives either a finished outcome or a job. An outcome is answered straight away without waiting
  // for the paste lock; only a job goes on to the queue.
  auto begun = voice_commands::begin_voice_command(context.state.db, desk, id, auto_paste);
  if (auto* outcome = std::get_if<voice_commands::VoiceCommandOutcome>(&begun)) {
    reply(run_outcome(*outcome));
    return;
  }
  // When the lock is free the continuation runs here at once; when it is taken, it runs later on
  // the thread that releases it. It therefore only starts a pool task, so that the steps do not
  // hold up that thread.
  desk.lock.lock(
      [&context, job = std::get<voice_commands::VoiceCommandJob>(std::move(begun)), reply](AsyncMutex::Lease lease) {
        // The lease moves into the task, which keeps the lock held after the continuation returns,
        // and mutable lets the task give it up itself. The context is held by reference and must
        // outlive both the wait and the run.
        context.runtime.spawn_blocking([&context, job, reply, lease = std::move(lease)]() mutable {
          paste::PasteDesk& desk = context.areas.paste_desk();
          const auto outcome = voice_commands::finish_voice_command(desk, job);
          // Given up before the reply, so answering does not keep the next run waiting. If run B
          // is queued while A works, this line runs B's continuation on A's thread, and A replies
          // after that.
          lease.reset();
          reply(run_outcome(outcome));
        });
      });
}

}  // namespace

void register_voice_command_commands(CommandRegistry& registry) {
  registry.add<kListVoiceCommands>(list_voice_commands);
  registry.add<kSaveVoiceCommand>(save_voice_command);
  registry.add<kDeleteVoiceCommand>(delete_voice_command);
  registry.add<kImportVoiceCommands>(import_voice_commands);
  registry.add<kVoiceCommandKeys>(voice_command_keys);
  // Deferred since the answer may have to wait for the paste lock and is then sent from the pool.
  registry.add_deferred<kRunVoiceCommand>(run_voice_command);
}

}  // namespace ferrowhistle::commands
