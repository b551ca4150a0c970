#pragma once
// The password commands and what the backup view shows: status, activity and the stored
// settings for backups.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/backup/backup_folder.h"
#include "services/database/database.h"

namespace ferrowhistle::backup {

inline constexpr std::size_t kMinimumPasswordLength = 8;
// Far beyond anything typed; the password is stretched on every backup that uses it.
inline constexpr std::size_t kMaximumPasswordLength = 1024;
// The pages' settings are a few kilobytes; every backup carries them.
inline constexpr std::size_t kMaxBackupSettingsBytes = 256 * 1024;

// Adds a key derived from password in front of the keyring and turns it on. A password of fewer
// than kMinimumPasswordLength or more than kMaximumPasswordLength characters, or with a control
// character, is refused with its sentence.
std::expected<void, std::string> set_backup_password(const BackupPlaces& places, std::string_view password);
// Turns the keyring off; its keys stay so older files still open.
std::expected<void, std::string> remove_backup_password(const BackupPlaces& places);

// The SyncStatus object, members in their fixed order; never fails.
nlohmann::ordered_json sync_status(const BackupPlaces& places);
// "<last success>|<last error>", each empty when absent.
std::string backup_activity(const BackupPlaces& places);
// Nothing when settings may be kept for backups: null, or an object whose text stays within
// kMaxBackupSettingsBytes; else the sentence.
std::optional<std::string> refuse_backup_settings(const nlohmann::json& settings);
// Stores settings as compact JSON with the keys of every object in byte order.
database::Status store_backup_settings(database::Database& db, const nlohmann::json& settings);

}  // namespace ferrowhistle::backup
