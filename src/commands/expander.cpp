// The text shortcut family: the shortcut list and editor, the built-in shortcuts and the import of
// an exported list.
#include <fmt/format.h>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "services/app_state/app_state.h"
#include "services/database/records_json.h"
#include "services/expander/preloaded_shortcuts.h"
#include "services/expander/snippet_inputs.h"
#include "services/expander/snippet_store.h"
#include "services/global_expander/expander_switch.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

constexpr Field kSnippetImportCounts[] = {
    {"added", integer}, {"duplicates", integer}, {"invalid", integer}, {"spoken_names_dropped", integer}};

// Shared by the add and update commands. snippet_fields reads these four by name, so a renamed
// argument has to change there too.
constexpr ArgGroup<4> kSnippetFieldArgs = {required<std::string>("trigger"), required<std::string>("expansion"),
                                           required<std::string>("category"), required<bool>("caseSensitive")};
// The batch, seed and import commands take the list as raw JSON, and each picks the reader that
// snippet_list applies to it.
constexpr Arg kSnippetsArg = required<nlohmann::json>("snippets", snippet_inputs);

// Works for a declaration that includes kSnippetFieldArgs. The struct is filled by position, and
// the first three values are all strings, so swapping trigger and expansion here would still
// compile and store them the wrong way round.
template <const auto& Decl>
expander::SnippetFields snippet_fields(const Args<Decl>& args) {
  return {args.template get<"trigger">(), args.template get<"expansion">(), args.template get<"category">(),
          args.template get<"caseSensitive">()};
}

// The list under "snippets", read whole before the database is touched.
template <const auto& Decl, class Read>
auto snippet_list(const Args<Decl>& args, Read read) {
  auto inputs = read(args.template get<"snippets">());
  if (!inputs) {
    // The reader reports a bad list as a value; it becomes a throw here so that the command bodies
    // can use the list without a check. Dispatcher::run catches it and answers with this sentence,
    // without the log line that other exceptions get.
    throw ArgumentError(fmt::format("invalid args `snippets` for command `{}`: {}", args.command(), inputs.error()));
  }
  // inputs is a local holding the list inside, so without the move the whole list would be copied
  // out.
  return std::move(*inputs);
}

constexpr auto kGetExpanderSnippets = command("get_expander_snippets", Task, list_of(expander_snippet));
CommandResult get_expander_snippets(CommandContext& context, const Args<kGetExpanderSnippets>&) {
  return expected_answer(expander::get_expander_snippets(context.state.db));
}

constexpr auto kAddExpanderSnippet =
    command("add_expander_snippet", Task, expander_snippet, kSnippetFieldArgs, optional<std::string>("spokenName"));
// The answer is the record the store returns, not an echo of the arguments. A call without
// spokenName is valid.
CommandResult add_expander_snippet(CommandContext& context, const Args<kAddExpanderSnippet>& args) {
  auto fields = snippet_fields(args);
  return expected_answer(expander::add_expander_snippet(context.state.db, std::move(fields), args.get<"spokenName">()));
}

constexpr auto kUpdateExpanderSnippet =
    command("update_expander_snippet", Task, null, required<std::string>("id"), kSnippetFieldArgs,
            required<bool>("enabled"), optional<std::string>("spokenName"));
// The four fields and enabled are all required, so the page sends the whole snippet even when only
// one of them changed.
CommandResult update_expander_snippet(CommandContext& context, const Args<kUpdateExpanderSnippet>& args) {
  const auto id = args.get<"id">();
  auto fields = snippet_fields(args);
  const auto enabled = args.get<"enabled">();
  auto updated =
      expander::update_expander_snippet(context.state.db, id, std::move(fields), enabled, args.get<"spokenName">());
  // Success is answered with null, not with a value from the store, so the result is unwrapped by
  // hand where other commands use expected_answer.
  if (!updated) return std::unexpected(std::move(updated.error()));
  return null_answer();
}

constexpr auto kDeleteExpanderSnippet = command("delete_expander_snippet", Task, flag, required<std::string>("id"));
// The flag is the store's own value, so false is still a successful answer. Only an error from the
// store fails the call.
CommandResult delete_expander_snippet(CommandContext& context, const Args<kDeleteExpanderSnippet>& args) {
  return expected_answer(expander::delete_expander_snippet(context.state.db, args.get<"id">()));
}

constexpr auto kBatchAddExpanderSnippets = command("batch_add_expander_snippets", Task, integer, kSnippetsArg);
// snippet_list throws on a bad list before the store is called, so no snippet of a refused list is
// added.
CommandResult batch_add_expander_snippets(CommandContext& context, const Args<kBatchAddExpanderSnippets>& args) {
  const auto inputs = snippet_list(args, expander::read_batch_snippet_inputs);
  return expected_answer(expander::batch_add_expander_snippets(context.state.db, inputs));
}

constexpr auto kSeedPreloadedSnippets =
    command("seed_preloaded_snippets", Task, integer, required<std::string>("setName"), kSnippetsArg);
// Reads its list with the same reader as the batch add, so both accept the same elements; the set
// name goes to the store beside them.
CommandResult seed_preloaded_snippets(CommandContext& context, const Args<kSeedPreloadedSnippets>& args) {
  const auto set_name = args.get<"setName">();
  const auto inputs = snippet_list(args, expander::read_batch_snippet_inputs);
  return expected_answer(expander::seed_preloaded_snippets(context.state.db, set_name, inputs));
}

constexpr auto kImportExpanderSnippets =
    command("import_expander_snippets", Task, shape(kSnippetImportCounts), kSnippetsArg);
// Uses a reader of its own, so a change to the batch reader does not reach imports. The answer
// comes from the result's JSON conversion, whose keys have to match kSnippetImportCounts.
CommandResult import_expander_snippets(CommandContext& context, const Args<kImportExpanderSnippets>& args) {
  const auto inputs = snippet_list(args, expander::read_import_snippet_inputs);
  return expected_answer(expander::import_expander_snippets(context.state.db, inputs));
}

constexpr auto kToggleGlobalExpander = command("toggle_global_expander", Task, null, required<bool>("enabled"));
// Switching on and off take the same service call, so enabled is passed on and not tested here.
CommandResult toggle_global_expander(CommandContext& context, const Args<kToggleGlobalExpander>& args) {
  const auto enabled = args.get<"enabled">();
  auto toggled = global_expander::switch_global_expander(
      context.areas.expander(), context.state.db, context.areas.paste_desk(), context.areas.desktop.input_monitor,
      context.areas.desktop.session, enabled);
  if (!toggled) return std::unexpected(std::move(toggled.error()));
  return null_answer();
}

constexpr auto kIsGlobalExpanderRunning = command("is_global_expander_running", Task, flag);
CommandResult is_global_expander_running(CommandContext& context, const Args<kIsGlobalExpanderRunning>&) {
  // The bool is wrapped by hand because it converts equally well to both JSON types json_answer
  // accepts, and a bare one would make the call ambiguous.
  return json_answer(nlohmann::json(global_expander::global_expander_running(context.areas.expander())));
}

constexpr auto kRefreshGlobalExpander = command("refresh_global_expander", Task, null);
CommandResult refresh_global_expander(CommandContext& context, const Args<kRefreshGlobalExpander>&) {
  auto refreshed = global_expander::refresh_global_expander(context.areas.expander(), context.state.db);
  if (!refreshed) return std::unexpected(std::move(refreshed.error()));
  return null_answer();
}

}  // namespace

// A command missing here is unknown to dispatch, which returns false for it. The order of these
// lines is also the order in which declarations() lists the commands.
void register_expander_commands(CommandRegistry& registry) {
  registry.add<kGetExpanderSnippets>(get_expander_snippets);
  registry.add<kAddExpanderSnippet>(add_expander_snippet);
  registry.add<kUpdateExpanderSnippet>(update_expander_snippet);
  registry.add<kDeleteExpanderSnippet>(delete_expander_snippet);
  registry.add<kBatchAddExpanderSnippets>(batch_add_expander_snippets);
  registry.add<kSeedPreloadedSnippets>(seed_preloaded_snippets);
  registry.add<kImportExpanderSnippets>(import_expander_snippets);
  registry.add<kToggleGlobalExpander>(toggle_global_expander);
  registry.add<kIsGlobalExpanderRunning>(is_global_expander_running);
  registry.add<kRefreshGlobalExpander>(refresh_global_expander);
}

}  // namespace ferrowhistle::commands
