#pragma once
// Gathering everything a backup holds from the database; the caller holds the database lock.
#include <expected>
#include <string>
#include <vector>

#include "services/backup/backup_envelope.h"
#include "services/database/database.h"

namespace ferrowhistle::backup {

inline constexpr std::string_view kBackupSettingsKey = "backup_settings";

// Every imported team pack, most recently imported first, with the terms and shortcut triggers it
// owns.
database::Result<std::vector<database::BackupPack>> list_team_pack_contents(database::Database& db);

// The error is the failing step's sentence ("Could not read transcriptions: {}", ...).
std::expected<BackupPayload, std::string> collect_backup_data(database::Database& db);

}  // namespace ferrowhistle::backup
