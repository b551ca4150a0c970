// The team pack family: listing, removing, previewing, importing and exporting pack files.
#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "platform/user_folders.h"
#include "services/app_state/app_state.h"
#include "services/database/records_json.h"
#include "services/packs/pack_store.h"
#include "services/packs/pack_transfer.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

// list_packs converts the store's own result instead of filling this table, so a key renamed here
// has to change in that conversion too.
constexpr Field kPackSummary[] = {
    {"id", text},         {"name", text},        {"edition", text},       {"sets", text_list},
    {"created_at", text}, {"imported_at", text}, {"term_count", integer}, {"shortcut_count", integer},
};
constexpr Type pack_summary = record("PackSummary", kPackSummary);
// The keys have to match the ones remove_pack writes by hand; export_pack does the same for the
// table below.
constexpr Field kPackRemoval[] = {{"terms", integer}, {"shortcuts", integer}, {"sets", integer}};
constexpr Field kPackExport[] = {{"sets", integer}, {"terms", integer}, {"shortcuts", integer}};

// A closed set: the pages' types are generated from these declarations, so a further kind of clash
// needs its word here first.
constexpr std::string_view kPackClashKinds[] = {"term", "shortcut"};
constexpr Field kPackClash[] = {{"kind", one_of(kPackClashKinds)}, {"item", text}, {"reason", text}};
constexpr Type pack_clash = record("PackClash", kPackClash);
// Shared by preview and import, so both report clashes in one form.
constexpr Type pack_clashes = list_of(pack_clash);
constexpr Field kPackSetPreview[] = {
    {"pack_name", text}, {"local_name", text}, {"term_count", integer}, {"sample", text_list}};
constexpr Type pack_set_preview = shape(kPackSetPreview);
constexpr Field kPackShortcutPreview[] = {{"trigger", text}, {"spoken_name", text}, {"expansion_start", text}};
constexpr Type pack_shortcut_preview = shape(kPackShortcutPreview);
constexpr Type nullable_pack_summary = nullable(pack_summary);
// What the file would add, and what was left out and why; hash names the file that was read.
constexpr Field kPackPreview[] = {
    {"hash", text},
    {"id", text},
    {"name", text},
    {"edition", text},
    {"created_at", text},
    {"previous", nullable_pack_summary},
    {"sets", list_of(pack_set_preview)},
    {"terms_added", integer},
    {"shortcuts", list_of(pack_shortcut_preview)},
    {"clashes", pack_clashes},
    {"clash_total", integer},
    {"invalid", integer},
    {"commands_skipped", integer},
};
// Reports in the preview's terms, but shortcuts_added is a plain count where the preview lists
// each shortcut.
constexpr Field kPackImport[] = {
    {"pack_id", text},
    {"sets", text_list},
    {"terms_added", integer},
    {"shortcuts_added", integer},
    {"replaced", flag},
    {"clashes", pack_clashes},
    {"clash_total", integer},
    {"invalid", integer},
    {"commands_skipped", integer},
};

using nlohmann::ordered_json;

// Serves the two calls whose service already answers in JSON. The result is taken by value so that
// the error text can be moved out.
CommandResult answer(std::expected<ordered_json, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json_answer(*result);
}

constexpr auto kListPacks = command("list_packs", Task, list_of(pack_summary));
CommandResult list_packs(CommandContext& context, const Args<kListPacks>&) {
  // The local may share the namespace's name: a name before :: is looked up only among namespaces,
  // types and templates.
  auto packs = packs::list_packs(context.state.db);
  if (!packs) return std::unexpected(std::move(packs.error()));
  // Parentheses, not braces: braces would make an initializer list, which can wrap the list in a
  // second array.
  return json_answer(ordered_json(*packs));
}

constexpr auto kRemovePack = command("remove_pack", Task, shape(kPackRemoval), required<std::string>("id"));
CommandResult remove_pack(CommandContext& context, const Args<kRemovePack>& args) {
  // Removing takes the engine, shell and expander besides the database, as importing does;
  // listing, previewing and exporting work without them.
  auto counts = packs::remove_pack(context.state.db, context.state.engine, context.shell(), context.areas.expander(),
                                   args.get<"id">());
  if (!counts) return std::unexpected(std::move(counts.error()));
  // Each inner pair starts with a string, so the braces build an object: 12 terms, 3 shortcuts and
  // 1 set give {"terms":12,"shortcuts":3,"sets":1}.
  return json_answer(ordered_json{{"terms", counts->terms}, {"shortcuts", counts->shortcuts}, {"sets", counts->sets}});
}

constexpr auto kPreviewPack =
    command("preview_pack", Task, record("PackPreview", kPackPreview), required<std::string>("path"));
CommandResult preview_pack(CommandContext& context, const Args<kPreviewPack>& args) {
  return answer(packs::preview_pack(context.state.db, args.get<"path">()));
}

// The hash is required beside the path; preview_pack's answer has a field of that name.
constexpr auto kImportPack =
    command("import_pack", Task, record("PackImport", kPackImport), required<std::string>("path"),
            required<std::string>("hash"), required<bool>("switchOn"));
CommandResult import_pack(CommandContext& context, const Args<kImportPack>& args) {
  // Every declared argument has to be read in the body, because the declaration printer fails on
  // one that is not.
  const auto path = args.get<"path">();
  const auto hash = args.get<"hash">();
  const auto switch_on = args.get<"switchOn">();
  return answer(packs::import_pack(context.state.db, context.state.engine, context.shell(), context.areas.expander(),
                                   path, hash, switch_on));
}

constexpr auto kExportPack =
    command("export_pack", Task, shape(kPackExport), required<std::string>("path"), required<std::string>("name"),
            required<std::vector<std::string>>("sets"), required<bool>("includeUnsorted"),
            required<std::vector<std::string>>("shortcutIds"));
CommandResult export_pack(CommandContext& context, const Args<kExportPack>& args) {
  // Filled by position: path and name are both strings, sets and shortcutIds both string lists, so
  // a swapped pair would still compile.
  packs::ExportRequest request{args.get<"path">(), args.get<"name">(), args.get<"sets">(),
                               args.get<"includeUnsorted">(), args.get<"shortcutIds">()};
  // The export folders come from the platform layer, not from the page, and go to the store
  // together with the requested path.
  const auto allowed = platform::user_folders::export_folders();
  auto counts = packs::export_pack(context.state.db, request, allowed);
  if (!counts) return std::unexpected(std::move(counts.error()));
  return json_answer(ordered_json{{"sets", counts->sets}, {"terms", counts->terms}, {"shortcuts", counts->shortcuts}});
}

}  // namespace

// All five bodies return their answer directly, so none is registered as deferred.
void register_pack_commands(CommandRegistry& registry) {
  registry.add<kListPacks>(list_packs);
  registry.add<kRemovePack>(remove_pack);
  registry.add<kPreviewPack>(preview_pack);
  registry.add<kImportPack>(import_pack);
  registry.add<kExportPack>(export_pack);
}

}  // namespace ferrowhistle::commands
