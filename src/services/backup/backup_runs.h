#pragma once
// The roads to a new backup file (the hourly automatic run and create_backup) and to an export,
// all under the backup area's lock of backup writes and password changes.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "services/app_state/app_state.h"
#include "services/backup/backup_folder.h"

namespace ferrowhistle::backup {

// One automatic run, while places.control's switch is on: skips unchanged data, records every outcome in the state
// file.
void run_automatic_backup(const DatabaseSlot& db_slot, const BackupPlaces& places);
// The new file's path text, or the command's sentence.
std::expected<std::string, std::string> create_backup(const DatabaseSlot& db_slot, const BackupPlaces& places);

// Removes the temporary files of backups killed while they were written, under the lock of backup
// writes so that a backup being written keeps its own.
void remove_stale_backup_files(const BackupPlaces& places);

inline constexpr std::string_view kExportNameMessage = "Save the export as a .qzb file.";

// Downloads/ferrowhistle_export_%Y-%m-%d_%H%M%S.qzb in the home folder, local time.
std::expected<std::string, std::string> default_export_path(const std::optional<std::filesystem::path>& home);
// Writes a backup of everything to destination (the default when absent) through a synced
// temporary file in the same folder; a missing folder is refused, never created, and a name
// without the .qzb extension is refused with kExportNameMessage.
std::expected<std::string, std::string> export_transcriptions(const DatabaseSlot& db_slot, const BackupPlaces& places,
                                                              const std::optional<std::string>& destination);

}  // namespace ferrowhistle::backup
