// Backups: making one now, the backup password, the backup view's status and settings, and
// exports of everything to a chosen file, and restoring a backup or export.
#include <fmt/format.h>

#include "commands/areas.h"
#include "commands/families.h"
#include "platform/open_folder.h"
#include "platform/platform.h"
#include "services/app_state/app_state.h"
#include "services/backup/backup_runs.h"
#include "services/backup/backup_status.h"
#include "services/backup/restore.h"
#include "services/database/database_error.h"

namespace ferrowhistle::commands {
namespace {

backup::BackupPlaces places(const CommandContext& context) {
  return backup::default_backup_places(context.areas.backup,
                                       context.platform != nullptr ? context.platform->secrets : nullptr);
}

CommandResult void_answer(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return null_answer();
}

CommandResult create_backup(CommandContext& context, const CommandArgs&) {
  return expected_answer(backup::create_backup(context.state, places(context)));
}

CommandResult set_backup_password(CommandContext& context, const CommandArgs& args) {
  const auto password = args.required<std::string>("password");
  return void_answer(backup::set_backup_password(places(context), password));
}

CommandResult remove_backup_password(CommandContext& context, const CommandArgs&) {
  return void_answer(backup::remove_backup_password(places(context)));
}

CommandResult get_sync_status(CommandContext& context, const CommandArgs&) {
  return json_answer(backup::sync_status(places(context)));
}

CommandResult get_backup_activity(CommandContext& context, const CommandArgs&) {
  return json_answer(nlohmann::ordered_json(backup::backup_activity(places(context))));
}

CommandResult set_icloud_backup_enabled(CommandContext& context, const CommandArgs& args) {
  context.areas.backup.automatic.store(args.required<bool>("enabled"), std::memory_order_seq_cst);
  return null_answer();
}

CommandResult reveal_backup_folder(CommandContext& context, const CommandArgs&) {
  const auto target = backup::device_backup_target(places(context));
  if (!target.folder) return std::unexpected(std::string(backup::kNoBackupFolder));
  if (context.platform == nullptr || context.platform->folders == nullptr) {
    return std::unexpected(std::string("Could not open the backup folder: no file manager"));
  }
  if (auto opened = context.platform->folders->open_folder(*target.folder); !opened) {
    return std::unexpected(fmt::format("Could not open the backup folder: {}", opened.error()));
  }
  return null_answer();
}

CommandResult set_backup_folder(CommandContext&, const CommandArgs&) {
  return std::unexpected(std::string(backup::kBackupFolderFixed));
}

CommandResult set_backup_settings(CommandContext& context, const CommandArgs& args) {
  const auto settings = args.optional<nlohmann::json>("settings").value_or(nlohmann::json(nullptr));
  if (auto refused = backup::refuse_backup_settings(settings)) return std::unexpected(std::move(*refused));
  auto db = context.state.db->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  if (auto stored = backup::store_backup_settings(**db, settings); !stored) {
    return std::unexpected(fmt::format("Failed to save settings for backups: {}", stored.error().display()));
  }
  return null_answer();
}

CommandResult default_export_path(CommandContext& context, const CommandArgs&) {
  return expected_answer(backup::default_export_path(places(context).home));
}

CommandResult export_transcriptions(CommandContext& context, const CommandArgs& args) {
  const auto destination = args.optional<std::string>("exportPath");
  return expected_answer(backup::export_transcriptions(context.state, places(context), destination));
}

CommandResult restore_backup(CommandContext& context, const CommandArgs& args) {
  const auto path = args.required<std::string>("backupPath");
  const auto password = args.optional<std::string>("password");
  const auto machine_key_files = args.optional<bool>("confirmMachineKey").value_or(false)
                                     ? backup::MachineKeyFiles::Confirmed
                                     : backup::MachineKeyFiles::AskFirst;
  auto summary =
      backup::restore_backup(context.state, context.shell, places(context), path, password, machine_key_files);
  if (!summary) return std::unexpected(std::move(summary.error()));
  return json_answer(*summary);
}

}  // namespace

void register_backup_commands(CommandRegistry& registry) {
  registry.add("create_backup", create_backup);
  registry.add("set_backup_password", set_backup_password);
  registry.add("remove_backup_password", remove_backup_password);
  registry.add("get_sync_status", get_sync_status);
  registry.add("get_backup_activity", get_backup_activity);
  registry.add("set_icloud_backup_enabled", set_icloud_backup_enabled);
  registry.add("reveal_backup_folder", reveal_backup_folder);
  registry.add("set_backup_folder", set_backup_folder);
  registry.add("set_backup_settings", set_backup_settings);
  registry.add("default_export_path", default_export_path);
  registry.add("export_transcriptions", export_transcriptions);
  registry.add("restore_backup", restore_backup);
}

}  // namespace ferrowhistle::commands
