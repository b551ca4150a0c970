#pragma once
// The password commands and what the backup view shows: status, activity and the stored
// settings for backups.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/backup/backup_folder.h"
#include "services/database/database.h"

namespace ferrowhistle::backup {

inline constexpr std::size_t kMinimumPasswordLength = 8;

// Adds a key derived from password in front of the keyring and turns it on.
std::expected<void, std::string> set_backup_password(const BackupPlaces& places, std::string_view password);
// Turns the keyring off; its keys stay so older files still open.
std::expected<void, std::string> remove_backup_password(const BackupPlaces& places);

// The SyncStatus object, members in their fixed order; never fails.
nlohmann::ordered_json sync_status(const BackupPlaces& places);
// "<last success>|<last error>", each empty when absent.
std::string backup_activity(const BackupPlaces& places);
// Stores settings as compact JSON with the keys of every object in byte order.
database::Status store_backup_settings(database::Database& db, const nlohmann::json& settings);

}  // namespace ferrowhistle::backup
