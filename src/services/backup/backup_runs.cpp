/*
 * Writes new backup files and exports from the open database. A run gathers the data under the
 * database lock, releases it, and then encrypts and writes while holding only the lock of backup
 * writes. The automatic run compares a signature of data and key with the recorded state and skips
 * the write when nothing changed; a requested backup always writes. Both record their success in
 * the state file, while an export leaves that file alone.
 */
#include "services/backup/backup_runs.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>

#include "core/log.h"
#include "services/app_state/app_state.h"
#include "services/backup/backup_payload.h"
#include "services/backup/backup_state.h"
#include "services/database/database_error.h"
#include "services/exports/export_destination.h"
#include "services/exports/export_file.h"
#include "util/time_text.h"
#include "util/utf8.h"

namespace ferrowhistle::backup {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::backup"};

// Gathers under the database lock and releases it; nothing when no database is open.
std::optional<std::expected<BackupPayload, std::string>> gather(const DatabaseSlot& db_slot) {
  // The guard lives until the return, so the data is read in one locked stretch and slow file work
  // happens after it. The outer optional says whether a database was open, the inner expected
  // whether reading it worked.
  auto db = db_slot->lock();
  if (!*db) return std::nullopt;
  return collect_backup_data(**db);
}

// Compares path text only, without touching the disk: a file in /a/./b matches the folder /a/b,
// but a link to that folder does not. A false mismatch merely leads to a fresh backup.
bool same_folder(const fs::path& file, const fs::path& folder) {
  return file.parent_path().lexically_normal() == folder.lexically_normal();
}

bool is_backup_file_name(std::string_view name) {
  // The name needs something before the extension, so ".qzb" alone is refused while "a.qzb"
  // passes.
  if (name.size() <= 4) return false;
  const std::string_view extension = name.substr(name.size() - 4);
  // Setting bit 0x20 turns an ASCII capital into its small letter, 'Q' (0x51) into 'q' (0x71), so
  // "a.QZB" passes too.
  return extension.size() == 4 && extension[0] == '.' && (extension[1] | 0x20) == 'q' && (extension[2] | 0x20) == 'z' &&
         (extension[3] | 0x20) == 'b';
}

}  // namespace

void remove_stale_backup_files(const BackupPlaces& places) {
  if (!places.home) return;
  std::lock_guard lock(places.control.writes);
  remove_temporary_backups(*places.home / std::string(kBackupFolderName));
}

// Has no caller to answer to, so failures go to the state file. A closed database or a switch that
// is off ends the run without recording anything.
void run_automatic_backup(const DatabaseSlot& db_slot, const BackupPlaces& places) {
  if (!places.control.automatic.load(std::memory_order_acquire)) return;
  const auto& app_data = places.app_data_folder;
  // Taken before the database lock inside gather. Code that holds the database lock must not wait
  // for this one, or the two could block each other.
  std::lock_guard lock(places.control.writes);
  auto gathered = gather(db_slot);
  if (!gathered) return;
  if (!*gathered) {
    record_backup_failure(app_data, gathered->error());
    return;
  }
  const BackupPayload& payload = **gathered;
  auto target = resolve_backup_target(places);
  if (!target) {
    record_backup_failure(app_data, target.error());
    return;
  }
  if (!target->folder) {
    record_backup_failure(app_data, std::string(kNoBackupFolder));
    return;
  }
  // The key label is part of the signature, so a changed key makes a new backup even when the data
  // is the same.
  const std::string signature = backup_signature(payload, backup_key_label(*target));
  const BackupState recorded = load_backup_state(app_data);
  std::error_code ec;
  // All four must hold: a file is recorded, it still exists, it lies in the folder now chosen, and
  // the signature matches. Deleting the last backup or choosing another folder therefore brings a
  // new one. With the error code, a failed lookup counts as missing instead of throwing.
  const bool unchanged = recorded.last_backup_file && fs::exists(*recorded.last_backup_file, ec) &&
                         same_folder(*recorded.last_backup_file, *target->folder) &&
                         recorded.last_signature == signature;
  if (unchanged) {
    // The last backup is still good, so an older failure no longer applies. The state is saved
    // only when there is an error to clear, which spares a write on every unchanged run; the time
    // of the last success stays.
    if (recorded.last_error && app_data) {
      BackupState cleared = load_backup_state(app_data);
      cleared.last_error.reset();
      cleared.last_error_at.reset();
      save_backup_state(app_data, cleared);
    }
    return;
  }
  // The switch may have been turned off while this run waited for the lock or gathered data, so it
  // is read again just before writing.
  if (!places.control.automatic.load(std::memory_order_acquire)) return;
  auto written = write_backup_file(*target, payload);
  if (!written) {
    kLog.warn("Automatic backup failed: {}", written.error().display());
    record_backup_failure(app_data, written.error().sentence());
    return;
  }
  kLog.info("Automatic backup of {} transcriptions to {}", payload.transcriptions.size(), path_text(*written));
  record_backup_success(app_data, signature, *written);
}

// Ignores the automatic switch and does not compare signatures. It still records the new one, so
// the next automatic run can skip unchanged data. Failures to find the target or write the file
// are both recorded and returned; the others are only returned.
std::expected<std::string, std::string> create_backup(const DatabaseSlot& db_slot, const BackupPlaces& places) {
  std::lock_guard lock(places.control.writes);
  auto gathered = gather(db_slot);
  if (!gathered) return std::unexpected(std::string(database::kNotInitialized));
  if (!*gathered) return std::unexpected(fmt::format("Failed to get data: {}", gathered->error()));
  const BackupPayload& payload = **gathered;
  const auto& app_data = places.app_data_folder;
  auto target = resolve_backup_target(places);
  if (!target) {
    // Recorded before the text is moved into the result.
    record_backup_failure(app_data, target.error());
    return std::unexpected(std::move(target.error()));
  }
  if (!target->folder) return std::unexpected(std::string(kNoBackupFolder));
  const std::string signature = backup_signature(payload, backup_key_label(*target));
  auto written = write_backup_file(*target, payload);
  if (!written) {
    kLog.warn("Backup failed: {}", written.error().display());
    std::string message = written.error().sentence();
    record_backup_failure(app_data, message);
    return std::unexpected(std::move(message));
  }
  record_backup_success(app_data, signature, *written);
  kLog.info("Backed up {} transcriptions", payload.transcriptions.size());
  return path_text(*written);
}

std::expected<std::string, std::string> default_export_path(const std::optional<fs::path>& home) {
  if (!home) return std::unexpected(std::string("Failed to get downloads dir: unknown path"));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The variant that fills the caller's own struct, since std::localtime shares one between
  // threads.
  localtime_r(&now, &local);
  // Seconds in the name, so that two exports in one minute do not replace each other.
  const std::string name = fmt::format("ferrowhistle_export_{:%Y-%m-%d_%H%M%S}.qzb", local);
  // Only proposes a path, at 14:03:07 one ending in _140307.qzb; whether the folder can be used is
  // decided by the export.
  return path_text(*home / "Downloads" / name);
}

std::expected<std::string, std::string> export_transcriptions(const DatabaseSlot& db_slot, const BackupPlaces& places,
                                                              const std::optional<std::string>& destination) {
  // Gathered before the lock of backup writes is taken, and the database lock is free again by
  // then, so the two are not held together here.
  auto gathered = gather(db_slot);
  if (!gathered) return std::unexpected(std::string(database::kNotInitialized));
  if (!*gathered) return std::unexpected(fmt::format("Failed to export: {}", gathered->error()));
  const BackupPayload& payload = **gathered;
  std::string path;
  if (destination) {
    path = *destination;
  } else {
    auto proposed = default_export_path(places.home);
    if (!proposed) return std::unexpected(proposed.error());
    path = std::move(*proposed);
  }
  // The same places as every other export: a whole backup must not land in a shared or system
  // folder, over a file that is a link, or wherever the program was started from.
  const fs::path file(path);
  fs::path folder;
  // A returned value is the refusal; otherwise folder has been filled in for the write below.
  if (auto refused = exports::resolve_export_folder(file, places.export_folders, folder)) {
    return std::unexpected(std::move(*refused));
  }
  // A whole backup is read back only as a backup file; any other name (a launcher, a script) is
  // refused before anything is written.
  if (!is_backup_file_name(file.filename().string())) return std::unexpected(std::string(kExportNameMessage));
  // Held from choosing the key to the end of the write, so a password change cannot come in
  // between.
  std::lock_guard lock(places.control.writes);
  auto target = resolve_backup_target(places);
  if (!target) return std::unexpected(std::move(target.error()));
  auto sealing = sealing_key(*target, time_text::now_rfc3339_utc());
  if (!sealing) return std::unexpected(sealing.error().sentence());
  bool too_large = false;
  // Called by the file writer with the function that takes each piece. The writer hands back only
  // a general failure, so the flag carries out the one case that needs its own sentence.
  const auto sealed = [&](const exports::PutPiece& put) {
    const int failure = write_sealed_backup(*sealing, payload, put);
    too_large = failure == kBackupTooLarge;
    return failure;
  };
  if (auto written =
          exports::replace_file_in_folder(folder, file.filename().string(), sealed, exports::FileAccess::OwnerOnly);
      !written) {
    if (too_large) return std::unexpected(BackupError{BackupErrorKind::TooLarge, {}, {}}.sentence());
    return std::unexpected(exports::save_failure(file, written.error()));
  }
  kLog.info("Exported {} transcriptions", payload.transcriptions.size());
  // The file was written under the path as given; only the returned text is made valid UTF-8.
  return utf8::sanitize(path);
}

}  // namespace ferrowhistle::backup
