// The audit log view: the list, its summary, the export data and the chain verification.
#include <functional>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/task_runtime.h"
#include "platform/user_folders.h"
#include "services/app_state/app_state.h"
#include "services/audit/audit_log.h"
#include "services/database/database_error.h"
#include "services/record_exports/record_exports.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

using database::Database;

// The whole of a command after its arguments were read: it owns what it needs, so it can run on
// any thread.
using AuditWork = std::function<CommandResult()>;

template <class Work>
AuditWork under_database(const DatabaseSlot& slot, Work work) {
  return [slot, work]() -> CommandResult {
    using Value = typename std::invoke_result_t<Work, Database&>::value_type;
    std::optional<Value> value;
    {
      auto db = slot->lock();
      if (!*db) return std::unexpected(std::string(database::kNotInitialized));
      auto result = work(**db);
      if (!result) return std::unexpected(result.error().display());
      value = std::move(*result);
    }
    return json_answer(nlohmann::ordered_json(*value));
  };
}

database::Result<std::vector<audit::AuditLogEntry>> masked_entries(Database& db, std::optional<std::int64_t> limit) {
  auto entries = audit::list_recent_audit_entries(db, limit);
  if (entries) audit::mask_audit_entries(*entries);
  return entries;
}

constexpr Field kAuditEntry[] = {
    {"id", text},
    {"event_type", text},
    {"engine", text},
    {"edition", text},
    {"audio_source", text},
    {"audio_duration_secs", nullable_number},
    {"word_count", nullable_integer},
    {"model_path", text},
    {"network_status", text},
    {"app_version", text},
    {"os_version", text},
    {"checksum", text},
    {"created_at", text},
};
constexpr Type audit_entry = record("AuditEntry", kAuditEntry);
constexpr Field kAuditStats[] = {
    {"total_events", integer}, {"total_transcriptions", integer}, {"total_audio_seconds", number},
    {"total_words", integer},  {"first_event", nullable_text},    {"last_event", nullable_text},
    {"chain_valid", flag}};

constexpr auto kGetAuditLog = command("get_audit_log", Inline, list_of(audit_entry), optional<std::int64_t>("limit"));
AuditWork get_audit_log(CommandContext& context, const Args<kGetAuditLog>& args) {
  const std::int64_t limit = args.get<"limit">().value_or(audit::kDefaultAuditListLimit);
  return under_database(context.state.db, [limit](Database& db) { return masked_entries(db, limit); });
}

constexpr auto kExportAuditLog = command("export_audit_log", Inline, list_of(audit_entry));
AuditWork export_audit_log(CommandContext& context, const Args<kExportAuditLog>&) {
  return under_database(context.state.db, [](Database& db) { return masked_entries(db, audit::kAuditExportLimit); });
}

constexpr auto kGetAuditStats = command("get_audit_stats", Inline, record("AuditStats", kAuditStats));
AuditWork get_audit_stats(CommandContext& context, const Args<kGetAuditStats>&) {
  return under_database(context.state.db, [](Database& db) { return audit::compute_audit_stats(db); });
}

constexpr auto kVerifyAuditChain = command("verify_audit_chain", Inline, flag);
AuditWork verify_audit_chain(CommandContext& context, const Args<kVerifyAuditChain>&) {
  return under_database(context.state.db, [](Database& db) { return audit::check_audit_chain(db); });
}

// The log written by the core into the chosen file as it reads it, as CSV or as the JSON report.
constexpr std::string_view kAuditFormats[] = {"csv", "json"};
constexpr auto kExportAuditFile = command("export_audit_file", Inline, export_outcome, required<std::string>("path"),
                                          required<std::string>("format", one_of(kAuditFormats)));
void export_audit_file(CommandContext& context, const Args<kExportAuditFile>& args, Reply reply) {
  const auto format =
      args.get<"format">() == "csv" ? record_exports::AuditFormat::Csv : record_exports::AuditFormat::Json;
  std::filesystem::path file = args.get<"path">();
  context.runtime.spawn_blocking([db = context.state.db, &control = context.areas.exports(), &shell = context.shell(),
                                  file = std::move(file), format, reply = std::move(reply)] {
    const auto allowed = platform::user_folders::export_folders();
    auto outcome = record_exports::export_audit_log(db, control, shell, {file, allowed}, format);
    reply(outcome ? CommandResult(json_answer(record_exports::to_json(*outcome))) : std::unexpected(outcome.error()));
  });
}

// The audit commands read the whole table (the verification hashes every row), which can take a
// while on a long log: they are inline commands, so the work goes to the blocking pool and the
// answer is sent from there, leaving the thread that delivers page calls free.
template <const auto& Decl>
auto on_blocking_pool(AuditWork (*make)(CommandContext&, const Args<Decl>&)) {
  return [make](CommandContext& context, const Args<Decl>& args, Reply reply) {
    context.runtime.spawn_blocking([work = make(context, args), reply = std::move(reply)] { reply(work()); });
  };
}

}  // namespace

void register_audit_commands(CommandRegistry& registry) {
  registry.add_deferred<kGetAuditLog>(on_blocking_pool(get_audit_log));
  registry.add_deferred<kGetAuditStats>(on_blocking_pool(get_audit_stats));
  registry.add_deferred<kExportAuditLog>(on_blocking_pool(export_audit_log));
  registry.add_deferred<kVerifyAuditChain>(on_blocking_pool(verify_audit_chain));
  registry.add_deferred<kExportAuditFile>(export_audit_file);
}

}  // namespace ferrowhistle::commands
