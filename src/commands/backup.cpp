// Backups: making one now, the backup password, the backup view's status and settings, and
// exports of everything to a chosen file, and restoring a backup or export.
#include <fmt/format.h>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/log.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/open_folder.h"
#include "services/app_state/app_state.h"
#include "services/backup/backup_control.h"
#include "services/backup/backup_runs.h"
#include "services/backup/backup_status.h"
#include "services/backup/restore_backup.h"
#include "services/database/database_error.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

constexpr log::Logger kLog{"ferrowhistle::commands::backup"};

// The pages' types are generated from this list, while the answer itself is built from
// backup::sync_status, so a field added or renamed has to change in both places.
constexpr Field kSyncStatus[] = {
    {"is_available", flag},
    {"last_backup", nullable_text},
    {"backup_count", integer},
    {"last_error", nullable_text},
    {"last_error_at", nullable_text},
    {"password_protected", flag},
    {"password_error", nullable_text},
    {"backup_path", nullable_text},
    {"folder_custom", flag},
};
constexpr Type sync_status = record("SyncStatus", kSyncStatus);

// settings: the pages' own backed-up settings, handed back as they were stored (null when the
// backup has none); their shape is the pages' business, so it is not declared here.
constexpr Type nullable_page_settings = nullable(json);
// What a restore reports back: mostly counts, the page settings themselves, and a list of texts
// for what was skipped.
constexpr Field kRestoreSummary[] = {
    {"transcriptions", integer},      {"dictionary", integer},     {"shortcuts", integer},
    {"learned_corrections", integer}, {"voice_commands", integer}, {"settings", nullable_page_settings},
    {"kept_local", integer},          {"skipped", list_of(text)},
};
constexpr Type restore_summary = record("RestoreSummary", kRestoreSummary);

// Built afresh for each command from the backup area and the desktop's secret store, so that
// making, protecting, previewing and restoring backups all start from the same places.
backup::BackupPlaces places(const CommandContext& context) {
  return backup::default_backup_places(context.areas.backup(), &context.areas.desktop.secrets);
}

// Answer for operations that yield nothing but success or an error text: the text becomes the
// refusal, and success becomes the null that those commands declare. The result is taken by value
// so its error can be moved out.
CommandResult void_answer(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return null_answer();
}

constexpr auto kCreateBackup = command("create_backup", Task, text);
// Hands over the database slot without locking it here, unlike set_backup_settings, which takes
// the lock itself.
CommandResult create_backup(CommandContext& context, const Args<kCreateBackup>&) {
  return expected_answer(backup::create_backup(context.state.db, places(context)));
}

constexpr auto kSetBackupPassword = command("set_backup_password", Task, null, required<std::string>("password"));
// A password that is missing, null or not a text makes get throw ArgumentError before anything is
// changed. An empty text passes that reading and goes on to backup::set_backup_password, whose
// error, if any, is what the page receives.
CommandResult set_backup_password(CommandContext& context, const Args<kSetBackupPassword>& args) {
  const auto password = args.get<"password">();
  return void_answer(backup::set_backup_password(places(context), password));
}

constexpr auto kRemoveBackupPassword = command("remove_backup_password", Task, null);
CommandResult remove_backup_password(CommandContext& context, const Args<kRemoveBackupPassword>&) {
  return void_answer(backup::remove_backup_password(places(context)));
}

constexpr auto kGetSyncStatus = command("get_sync_status", Task, sync_status);
CommandResult get_sync_status(CommandContext& context, const Args<kGetSyncStatus>&) {
  return json_answer(backup::sync_status(places(context)));
}

constexpr auto kGetBackupActivity = command("get_backup_activity", Task, text);
// The declared answer is a bare text and not a record, so the value is wrapped in a JSON value
// before it is sent.
CommandResult get_backup_activity(CommandContext& context, const Args<kGetBackupActivity>&) {
  return json_answer(nlohmann::ordered_json(backup::backup_activity(places(context))));
}

constexpr auto kSetAutomaticBackupEnabled =
    command("set_automatic_backup_enabled", Task, null, required<bool>("enabled"));
CommandResult set_automatic_backup_enabled(CommandContext& context, const Args<kSetAutomaticBackupEnabled>& args) {
  // Changes only the flag in the backup area: this command writes nothing to the database or to
  // disk. The store is atomic, so a thread reading the flag meanwhile needs no lock.
  context.areas.backup().automatic.store(args.get<"enabled">(), std::memory_order_seq_cst);
  return null_answer();
}

constexpr auto kRevealBackupFolder = command("reveal_backup_folder", Task, null);
CommandResult reveal_backup_folder(CommandContext& context, const Args<kRevealBackupFolder>&) {
  const auto target = backup::device_backup_target(places(context));
  // Has to come before the folder is used: both the open call and the error text below dereference
  // it.
  if (!target.folder) return std::unexpected(std::string(backup::kNoBackupFolder));
  if (auto opened = context.areas.desktop.folders.open_folder(*target.folder); !opened) {
    // The cause goes to the log, while the page gets the folder's path, so the user can still
    // reach the backups by hand.
    kLog.warn("Could not open the backup folder: {}", opened.error());
    return std::unexpected(
        fmt::format("The file manager could not be started; open {} yourself.", target.folder->string()));
  }
  return null_answer();
}

constexpr auto kSetBackupFolder = command("set_backup_folder", Task, null);
// Refuses every call with the same text, which is why neither parameter is named and the declared
// null answer is never sent.
CommandResult set_backup_folder(CommandContext&, const Args<kSetBackupFolder>&) {
  return std::unexpected(std::string(backup::kBackupFolderFixed));
}

constexpr auto kSetBackupSettings = command("set_backup_settings", Task, null, optional<nlohmann::json>("settings"));
CommandResult set_backup_settings(CommandContext& context, const Args<kSetBackupSettings>& args) {
  // A missing key and an explicit null both come back as an empty optional and become JSON null
  // here, so the check and the store below see a single form of "no settings".
  const auto settings = args.get<"settings">().value_or(nlohmann::json(nullptr));
  // Checked before the lock is taken: refused settings need no database, so the page gets this
  // text without waiting for another user of it, and even when the database is not open.
  if (auto refused = backup::refuse_backup_settings(settings)) return std::unexpected(std::move(*refused));
  // The lock is held until the function returns, so the database tested on the next line is still
  // the one written to.
  auto db = context.state.db->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  if (auto stored = backup::store_backup_settings(**db, settings); !stored) {
    return std::unexpected(fmt::format("Failed to save settings for backups: {}", stored.error().display()));
  }
  return null_answer();
}

constexpr auto kDefaultExportPath = command("default_export_path", Inline, text);
// The one command here declared Inline: it occupies the thread that delivers page calls, so its
// work must stay short. Slow work belongs in a Task command like the others.
CommandResult default_export_path(CommandContext& context, const Args<kDefaultExportPath>&) {
  return expected_answer(backup::default_export_path(places(context).home));
}

constexpr auto kExportTranscriptions =
    command("export_transcriptions", Task, text, optional<std::string>("exportPath"));
// A missing or null exportPath is passed on as an empty optional; no default is chosen at this
// level. The text answered comes from backup::export_transcriptions.
CommandResult export_transcriptions(CommandContext& context, const Args<kExportTranscriptions>& args) {
  const auto destination = args.get<"exportPath">();
  return expected_answer(backup::export_transcriptions(context.state.db, places(context), destination));
}

// Counts for the question put to the user before a restore. Here settings is only a flag, whereas
// the restore summary carries the settings' content under the same key.
constexpr Field kBackupPreview[] = {
    {"created_at", text},        {"transcriptions", integer}, {"transcriptions_replaced", integer},
    {"dictionary", integer},     {"shortcuts", integer},      {"learned_corrections", integer},
    {"voice_commands", integer}, {"settings", flag},
};
constexpr Type backup_preview = record("BackupPreview", kBackupPreview);

// Only an explicit true counts as confirmation. Missing, null and false all give AskFirst, so a
// page that leaves the argument out can never confirm by accident.
backup::MachineKeyFiles machine_key_files(std::optional<bool> confirmed) {
  return confirmed.value_or(false) ? backup::MachineKeyFiles::Confirmed : backup::MachineKeyFiles::AskFirst;
}

constexpr auto kPreviewBackup = command("preview_backup", Task, backup_preview, required<std::string>("backupPath"),
                                        optional<std::string>("password"), optional<bool>("confirmMachineKey"));
// Takes the same three arguments as restore_backup, so a page can ask with this command and go
// ahead with the other using the same values. Only this one is also given the runtime's clock.
CommandResult preview_backup(CommandContext& context, const Args<kPreviewBackup>& args) {
  return expected_answer(backup::preview_backup(context.state.db, places(context), context.runtime.clock(),
                                                args.get<"backupPath">(), args.get<"password">(),
                                                machine_key_files(args.get<"confirmMachineKey">())));
}

// The user declined the restore: the content opened for the question is dropped at once.
constexpr auto kDiscardBackupPreview = command("discard_backup_preview", Task, null);
CommandResult discard_backup_preview(CommandContext& context, const Args<kDiscardBackupPreview>&) {
  backup::discard_backup_preview(context.areas.backup());
  return null_answer();
}

constexpr auto kRestoreBackup = command("restore_backup", Task, restore_summary, required<std::string>("backupPath"),
                                        optional<std::string>("password"), optional<bool>("confirmMachineKey"));
// Beyond what the preview gets, a restore is handed the engine and the shell. A failure returns
// its text before the summary is touched, since dereferencing an empty result would be undefined.
CommandResult restore_backup(CommandContext& context, const Args<kRestoreBackup>& args) {
  const auto path = args.get<"backupPath">();
  const auto password = args.get<"password">();
  auto summary = backup::restore_backup(context.state.db, context.state.engine, context.shell(), places(context), path,
                                        password, machine_key_files(args.get<"confirmMachineKey">()));
  if (!summary) return std::unexpected(std::move(summary.error()));
  return json_answer(*summary);
}

}  // namespace

// Pairs each declaration, which carries the name, mode and arguments, with the body that reads its
// arguments through that same declaration. These bodies return their answer directly, so they use
// add; add_deferred is for bodies that answer later through a Reply.
void register_backup_commands(CommandRegistry& registry) {
  registry.add<kCreateBackup>(create_backup);
  registry.add<kSetBackupPassword>(set_backup_password);
  registry.add<kRemoveBackupPassword>(remove_backup_password);
  registry.add<kGetSyncStatus>(get_sync_status);
  registry.add<kGetBackupActivity>(get_backup_activity);
  registry.add<kSetAutomaticBackupEnabled>(set_automatic_backup_enabled);
  registry.add<kRevealBackupFolder>(reveal_backup_folder);
  registry.add<kSetBackupFolder>(set_backup_folder);
  registry.add<kSetBackupSettings>(set_backup_settings);
  registry.add<kDefaultExportPath>(default_export_path);
  registry.add<kExportTranscriptions>(export_transcriptions);
  registry.add<kPreviewBackup>(preview_backup);
  registry.add<kDiscardBackupPreview>(discard_backup_preview);
  registry.add<kRestoreBackup>(restore_backup);
}

}  // namespace ferrowhistle::commands
