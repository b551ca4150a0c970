// The team pack family: listing, removing, previewing, importing and exporting pack files.
#include "commands/areas.h"
#include "commands/families.h"
#include "platform/user_folders.h"
#include "services/app_state/app_state.h"
#include "services/database/records_json.h"
#include "services/packs/pack_store.h"
#include "services/packs/pack_transfer.h"

namespace ferrowhistle::commands {
namespace {

using nlohmann::ordered_json;

CommandResult answer(std::expected<ordered_json, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json_answer(*result);
}

CommandResult list_packs(CommandContext& context, const CommandArgs&) {
  auto packs = packs::list_packs(context.state);
  if (!packs) return std::unexpected(std::move(packs.error()));
  return json_answer(ordered_json(*packs));
}

CommandResult remove_pack(CommandContext& context, const CommandArgs& args) {
  auto counts =
      packs::remove_pack(context.state, context.shell, context.areas.expander, args.required<std::string>("id"));
  if (!counts) return std::unexpected(std::move(counts.error()));
  return json_answer(ordered_json{{"terms", counts->terms}, {"shortcuts", counts->shortcuts}, {"sets", counts->sets}});
}

CommandResult preview_pack(CommandContext& context, const CommandArgs& args) {
  return answer(packs::preview_pack(context.state, args.required<std::string>("path")));
}

CommandResult import_pack(CommandContext& context, const CommandArgs& args) {
  const auto path = args.required<std::string>("path");
  const auto hash = args.required<std::string>("hash");
  const auto switch_on = args.required<bool>("switchOn");
  return answer(packs::import_pack(context.state, context.shell, context.areas.expander, path, hash, switch_on));
}

CommandResult export_pack(CommandContext& context, const CommandArgs& args) {
  packs::ExportRequest request{args.required<std::string>("path"), args.required<std::string>("name"),
                               args.required<std::vector<std::string>>("sets"), args.required<bool>("includeUnsorted"),
                               args.required<std::vector<std::string>>("shortcutIds")};
  const auto allowed = platform::user_folders::export_folders();
  auto counts = packs::export_pack(context.state, request, allowed);
  if (!counts) return std::unexpected(std::move(counts.error()));
  return json_answer(ordered_json{{"sets", counts->sets}, {"terms", counts->terms}, {"shortcuts", counts->shortcuts}});
}

}  // namespace

void register_pack_commands(CommandRegistry& registry) {
  registry.add("list_packs", list_packs);
  registry.add("remove_pack", remove_pack);
  registry.add("preview_pack", preview_pack);
  registry.add("import_pack", import_pack);
  registry.add("export_pack", export_pack);
}

}  // namespace ferrowhistle::commands
