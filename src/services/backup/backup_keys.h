#pragma once
// The keys that protect backup files: the device key (random, kept in the secret store), the
// password keyring (keys derived from backup passwords, newest first, also in the secret store)
// and the machine key (computed, never stored, never used to write).
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_words.h"
#include "platform/secret_store.h"
#include "services/backup/backup_control.h"

namespace ferrowhistle::backup {

inline constexpr std::string_view kDeviceKeyAccount = "shared-encryption-key";
inline constexpr std::string_view kKeyringAccount = "backup-password-keys";
inline constexpr std::string_view kKeyLockFileName = "com.ferrowhistle.backup-key.lock";

inline constexpr std::string_view kKeyringUnreadable =
    text::joined<"The saved backup password could not be read. Unlock ", platform::words::kSecretStore,
                 " and try again.">;
inline constexpr std::string_view kKeyringDamaged =
    "The saved backup password is damaged. Set the backup password again.";
inline constexpr std::string_view kKeyringNotSaved =
    text::joined<"The backup password could not be saved in ", platform::words::kSecretStore,
                 "; unlock it, then try again.">;

struct PasswordKey {
  std::string salt;  // 32 hex characters
  std::string key;   // 64 hex characters
  friend bool operator==(const PasswordKey&, const PasswordKey&) = default;
};

struct PasswordKeyring {
  bool active = false;
  std::vector<PasswordKey> keys;  // newest first
  friend bool operator==(const PasswordKeyring&, const PasswordKeyring&) = default;
  // A password is in force and its key is there.
  bool in_force() const { return active && !keys.empty(); }
};

// 64 characters, every one an ASCII hex digit.
bool is_valid_device_key(std::string_view value);

// SHA-256 over the host name, the user name (USER, else USERNAME) and a fixed salt, as hex.
std::string derive_machine_key();

// The stored device key, creating it when missing, invalid or equal to the machine key; the
// machine key when the store cannot serve. Serialised across threads (by control's lock) and,
// through an exclusive lock on lock_file, across processes.
std::string get_device_backup_key(BackupControl& control, platform::SecretStore& secrets,
                                  const std::optional<std::filesystem::path>& lock_file);

// The compact stored JSON text: {"active":...,"keys":[{"salt":...,"key":...}]}.
std::string keyring_json(const PasswordKeyring& keyring);
// Reads keyring JSON by the record rules (array form allowed, duplicates refused).
std::expected<PasswordKeyring, std::string> parse_keyring_json(std::string_view text);

// Why the saved keyring could not be read: the secret store did not serve it, or what it holds
// is no keyring.
enum class KeyringProblem { Unreadable, Damaged };
// The page's sentence for it: kKeyringUnreadable or kKeyringDamaged.
std::string_view keyring_problem_text(KeyringProblem problem);

std::expected<PasswordKeyring, KeyringProblem> read_password_keyring(platform::SecretStore& secrets);
// A damaged keyring reads as an empty one (with a warning).
std::expected<PasswordKeyring, std::string> read_password_keyring_or_reset(platform::SecretStore& secrets);
// Stores, reads back and compares.
std::expected<void, std::string> save_password_keyring(platform::SecretStore& secrets, const PasswordKeyring& keyring);

}  // namespace ferrowhistle::backup
