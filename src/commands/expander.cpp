// The text shortcut family: the shortcut list and editor, the built-in shortcuts and the import of
// an exported list.
#include <fmt/format.h>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/platform_access.h"
#include "core/task_runtime.h"
#include "platform/platform.h"
#include "platform/unavailable_desktop.h"
#include "services/app_state/app_state.h"
#include "services/database/records_json.h"
#include "services/expander/preloaded_shortcuts.h"
#include "services/expander/snippet_inputs.h"
#include "services/expander/snippet_store.h"
#include "services/global_expander/global_expander.h"

namespace ferrowhistle::commands {
namespace {

expander::SnippetFields snippet_fields(const CommandArgs& args) {
  return {args.required<std::string>("trigger"), args.required<std::string>("expansion"),
          args.required<std::string>("category"), args.required<bool>("caseSensitive")};
}

// The list under "snippets", read whole before the database is touched.
template <class Read>
auto snippet_list(const CommandArgs& args, Read read) {
  auto inputs = read(args.required<nlohmann::json>("snippets"));
  if (!inputs) {
    throw ArgumentError(fmt::format("invalid args `snippets` for command `{}`: {}", args.command(), inputs.error()));
  }
  return std::move(*inputs);
}

CommandResult get_expander_snippets(CommandContext& context, const CommandArgs&) {
  return expected_answer(expander::get_expander_snippets(context.state));
}

CommandResult add_expander_snippet(CommandContext& context, const CommandArgs& args) {
  auto fields = snippet_fields(args);
  return expected_answer(
      expander::add_expander_snippet(context.state, std::move(fields), args.optional<std::string>("spokenName")));
}

CommandResult update_expander_snippet(CommandContext& context, const CommandArgs& args) {
  const auto id = args.required<std::string>("id");
  auto fields = snippet_fields(args);
  const auto enabled = args.required<bool>("enabled");
  auto updated = expander::update_expander_snippet(context.state, id, std::move(fields), enabled,
                                                   args.optional<std::string>("spokenName"));
  if (!updated) return std::unexpected(std::move(updated.error()));
  return null_answer();
}

CommandResult delete_expander_snippet(CommandContext& context, const CommandArgs& args) {
  return expected_answer(expander::delete_expander_snippet(context.state, args.required<std::string>("id")));
}

CommandResult batch_add_expander_snippets(CommandContext& context, const CommandArgs& args) {
  const auto inputs = snippet_list(args, expander::read_batch_snippet_inputs);
  return expected_answer(expander::batch_add_expander_snippets(context.state, inputs));
}

CommandResult seed_preloaded_snippets(CommandContext& context, const CommandArgs& args) {
  const auto set_name = args.required<std::string>("setName");
  const auto inputs = snippet_list(args, expander::read_batch_snippet_inputs);
  return expected_answer(expander::seed_preloaded_snippets(context.state, set_name, inputs));
}

CommandResult import_expander_snippets(CommandContext& context, const CommandArgs& args) {
  const auto inputs = snippet_list(args, expander::read_import_snippet_inputs);
  return expected_answer(expander::import_expander_snippets(context.state, inputs));
}

global_expander::ExpanderDesk expander_desk(const CommandContext& context) {
  static platform::UnavailableInputMonitor no_monitor;
  auto desk = paste_desk(context);
  platform::InputMonitor* monitor = context.platform != nullptr ? context.platform->input_monitor : nullptr;
  return global_expander::ExpanderDesk{
      .monitor = monitor != nullptr ? *monitor : no_monitor,
      .pasteboard = desk.pasteboard,
      .keys = desk.keys,
      .clock = desk.clock,
      .clipboard = desk.clipboard,
      .paste_lock = desk.lock,
  };
}

CommandResult toggle_global_expander(CommandContext& context, const CommandArgs& args) {
  const auto enabled = args.required<bool>("enabled");
  auto toggled = context.areas.expander.toggle(context.state, expander_desk(context), enabled);
  if (!toggled) return std::unexpected(std::move(toggled.error()));
  return null_answer();
}

CommandResult is_global_expander_running(CommandContext& context, const CommandArgs&) {
  return json_answer(nlohmann::json(context.areas.expander.is_running()));
}

CommandResult refresh_global_expander(CommandContext& context, const CommandArgs&) {
  auto refreshed = context.areas.expander.refresh(context.state);
  if (!refreshed) return std::unexpected(std::move(refreshed.error()));
  return null_answer();
}

}  // namespace

void register_expander_commands(CommandRegistry& registry) {
  registry.add("get_expander_snippets", get_expander_snippets);
  registry.add("add_expander_snippet", add_expander_snippet);
  registry.add("update_expander_snippet", update_expander_snippet);
  registry.add("delete_expander_snippet", delete_expander_snippet);
  registry.add("batch_add_expander_snippets", batch_add_expander_snippets);
  registry.add("seed_preloaded_snippets", seed_preloaded_snippets);
  registry.add("import_expander_snippets", import_expander_snippets);
  registry.add("toggle_global_expander", toggle_global_expander);
  registry.add("is_global_expander_running", is_global_expander_running);
  registry.add("refresh_global_expander", refresh_global_expander);
}

}  // namespace ferrowhistle::commands
