// The audit log view: the list, its summary, the export data and the chain verification.
#include <functional>

#include "commands/families.h"
#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/audit/audit_log.h"
#include "services/database/database_error.h"

namespace ferrowhistle::commands {
namespace {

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

AuditWork get_audit_log(CommandContext& context, const CommandArgs& args) {
  const std::int64_t limit = args.optional<std::int64_t>("limit").value_or(audit::kDefaultAuditListLimit);
  return under_database(context.state.db, [limit](Database& db) { return masked_entries(db, limit); });
}

AuditWork export_audit_log(CommandContext& context, const CommandArgs&) {
  return under_database(context.state.db, [](Database& db) { return masked_entries(db, audit::kAuditExportLimit); });
}

AuditWork get_audit_stats(CommandContext& context, const CommandArgs&) {
  return under_database(context.state.db, [](Database& db) { return audit::compute_audit_stats(db); });
}

AuditWork verify_audit_chain(CommandContext& context, const CommandArgs&) {
  return under_database(context.state.db, [](Database& db) { return audit::check_audit_chain(db); });
}

// The audit commands read the whole table (the verification hashes every row), which can take a
// while on a long log: they are inline commands, so the work goes to the blocking pool and the
// answer is sent from there, leaving the thread that delivers page calls free.
template <AuditWork (*Make)(CommandContext&, const CommandArgs&)>
void run_audit_command(CommandContext& context, const CommandArgs& args, Reply reply) {
  context.runtime.spawn_blocking([work = Make(context, args), reply = std::move(reply)] { reply(work()); });
}

}  // namespace

void register_audit_commands(CommandRegistry& registry) {
  registry.add_deferred("get_audit_log", run_audit_command<get_audit_log>);
  registry.add_deferred("get_audit_stats", run_audit_command<get_audit_stats>);
  registry.add_deferred("export_audit_log", run_audit_command<export_audit_log>);
  registry.add_deferred("verify_audit_chain", run_audit_command<verify_audit_chain>);
}

}  // namespace ferrowhistle::commands
