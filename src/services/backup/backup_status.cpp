/*
 * Sets and turns off the backup password, builds the status object for the backup view, and checks
 * and stores the settings kept for backups. Both password commands hold the writes lock while they
 * read the whole keyring, change it in memory and save it back, so that neither overwrites the
 * other's change. The status is put together from the resolved target, the listing of its backups
 * and the state file; a target or listing that fails becomes a field or a missing value, not an
 * error.
 */
#include "services/backup/backup_status.h"

#include "core/log.h"
#include "services/backup/backup_crypto.h"
#include "services/backup/backup_payload.h"
#include "services/backup/backup_runs.h"
#include "services/backup/backup_state.h"
#include "services/database/meta.h"
#include "util/json_text.h"
#include "util/text_limits.h"
#include "util/utf8.h"

namespace ferrowhistle::backup {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::backup"};

// An absent value becomes JSON null, so the member is still there in the object.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::expected<void, std::string> set_backup_password(const BackupPlaces& places, std::string_view password) {
  std::lock_guard lock(places.control.writes);
  if (places.secrets == nullptr) return std::unexpected(std::string(kKeyringUnreadable));
  auto keyring = read_password_keyring_or_reset(*places.secrets);
  if (!keyring) return std::unexpected(keyring.error());
  // The keyring was read before this, so a keyring that cannot be read is reported ahead of any
  // fault in the password.
  if (utf8::scalar_count(password) < kMinimumPasswordLength) {
    return std::unexpected(fmt::format("Use a backup password of at least {} characters.", kMinimumPasswordLength));
  }
  // A UTF-8 character takes at most 4 bytes, so more than 4096 bytes cannot be 1024 characters or
  // fewer. 1025 ASCII letters pass the byte test and are caught by the count.
  if (password.size() > kMaximumPasswordLength * 4 || utf8::scalar_count(password) > kMaximumPasswordLength) {
    return std::unexpected(fmt::format("Use a backup password of at most {} characters.", kMaximumPasswordLength));
  }
  if (text::has_control_character(password)) {
    return std::unexpected(std::string("A backup password cannot contain control characters."));
  }
  // Each call draws a new salt, so setting the same password twice adds two entries. The salt is
  // also how a file's key is found again among the entries, so it is stored beside the key.
  const Bytes salt = random_bytes(kSaltLength);
  const Bytes key = derive_password_key(password, salt);
  keyring->keys.insert(keyring->keys.begin(), PasswordKey{to_hex(salt), to_hex(key)});
  keyring->active = true;
  if (auto saved = save_password_keyring(*places.secrets, *keyring); !saved) {
    return std::unexpected(std::string(kKeyringNotSaved));
  }
  kLog.info("Backup password set");
  return {};
}

std::expected<void, std::string> remove_backup_password(const BackupPlaces& places) {
  std::lock_guard lock(places.control.writes);
  if (places.secrets == nullptr) return std::unexpected(std::string(kKeyringUnreadable));
  auto keyring = read_password_keyring_or_reset(*places.secrets);
  if (!keyring) return std::unexpected(keyring.error());
  // Only the flag changes. Turning off a keyring that is already off still saves it and succeeds.
  keyring->active = false;
  if (auto saved = save_password_keyring(*places.secrets, *keyring); !saved) return std::unexpected(saved.error());
  kLog.info("Backup password turned off");
  return {};
}

nlohmann::ordered_json sync_status(const BackupPlaces& places) {
  std::optional<std::string> password_error;
  auto resolved = resolve_backup_target(places);
  BackupTarget target;
  if (resolved) {
    target = std::move(*resolved);
  } else {
    // The reason goes out as password_error, and the rest of the status is built from the device
    // target instead.
    password_error = resolved.error();
    target = device_backup_target(places);
  }
  std::optional<std::string> last_backup;
  std::uint64_t count = 0;
  // A listing that fails counts as no backups. The first entry is taken as the last backup, which
  // relies on the list being newest first.
  if (auto listed = list_backups(target); listed) {
    count = listed->size();
    if (!listed->empty()) last_backup = listed->front().created_at;
  }
  std::optional<std::string> last_error;
  std::optional<std::string> last_error_at;
  if (places.app_data_folder) {
    const BackupState state = load_backup_state(places.app_data_folder);
    last_error = state.last_error;
    last_error_at = state.last_error_at;
    std::error_code ec;
    // The state file stands in when the listing gave no date, but only while its last file still
    // exists and, if the target has a folder, lies directly in that folder. With ec given, an
    // error in the lookup reads as absent and does not throw.
    if (!last_backup && state.last_backup_file && fs::exists(*state.last_backup_file, ec) &&
        (!target.folder ||
         fs::path(*state.last_backup_file).parent_path().lexically_normal() == target.folder->lexically_normal())) {
      last_backup = state.last_success_at;
      // Keeps the view from showing a last backup beside a count of zero.
      if (count == 0 && state.last_success_at) count = 1;
    }
  }
  nlohmann::ordered_json status;
  status["is_available"] = target.folder.has_value();
  // A path's bytes need not be valid UTF-8, while JSON text must be.
  status["backup_path"] = target.folder ? nlohmann::ordered_json(utf8::sanitize(target.folder->native())) : nullptr;
  status["last_backup"] = optional_text(last_backup);
  status["backup_count"] = count;
  status["password_protected"] = target.keyring.in_force();
  status["last_error"] = optional_text(last_error);
  status["last_error_at"] = optional_text(last_error_at);
  status["password_error"] = optional_text(password_error);
  status["folder_custom"] = false;
  return status;
}

std::string backup_activity(const BackupPlaces& places) {
  // The same text as a state with neither time recorded.
  if (!places.app_data_folder) return "|";
  const BackupState state = load_backup_state(places.app_data_folder);
  return state.last_success_at.value_or("") + "|" + state.last_error_at.value_or("");
}

std::optional<std::string> refuse_backup_settings(const nlohmann::json& settings) {
  if (!settings.is_null() && !settings.is_object()) return std::string("Settings for backups must be an object.");
  // Measured on the same text that store_backup_settings writes, so 262144 bytes pass and 262145
  // do not. The store itself checks nothing, so this has to be asked first.
  if (json_text::dump(nlohmann::ordered_json(settings)).size() > kMaxBackupSettingsBytes) {
    return fmt::format("Settings for backups can be up to {} KB.", kMaxBackupSettingsBytes / 1024);
  }
  return std::nullopt;
}

database::Status store_backup_settings(database::Database& db, const nlohmann::json& settings) {
  // nlohmann::json keeps object keys sorted in byte order.
  return database::set_meta_value(db, kBackupSettingsKey, json_text::dump(nlohmann::ordered_json(settings)));
}

}  // namespace ferrowhistle::backup
