#pragma once
// The backup file: the payload (BackupData) sealed with AES-256-GCM into the envelope
// (EncryptedBackup), and the key label and change signature that let an unchanged backup be
// skipped. The envelope's header (version, created_at and the salt) is the cipher's associated
// data, so none of it can be changed without the file failing to open.
#include <cerrno>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/backup/backup_crypto.h"
#include "services/backup/backup_error.h"
#include "services/backup/backup_keys.h"
#include "services/database/records.h"

namespace ferrowhistle::backup {

inline constexpr std::string_view kMachineKeyRefused =
    text::joined<"The backup key could not be read. Unlock ", platform::words::kSecretStore,
                 " or restart Ferrowhistle and try again.">;

// The largest backup file the reader takes and the writer writes: restore holds the file, its
// ciphertext and its payload in memory at once, so a larger file is refused on both sides.
inline constexpr std::uintmax_t kMaxBackupFileBytes = std::uintmax_t{1} << 30;
// What the writer's put answers when the file would grow past its limit.
inline constexpr int kBackupTooLarge = EFBIG;

// Where and under which key a backup is written; built afresh for every use.
struct BackupTarget {
  std::string device_key;
  PasswordKeyring keyring;
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> tag;
};

// What a backup holds besides its version and time.
struct BackupPayload {
  std::vector<database::TranscriptionRecord> transcriptions;  // newest first
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  database::BackupUserData user_data;
};

struct BackupData {
  std::uint32_t version = 1;
  std::string created_at;
  BackupPayload payload;
};

struct EncryptedBackup {
  std::uint32_t version = 2;  // 2: device-key derived key, 3: password key
  std::string created_at;
  Bytes nonce;
  Bytes ciphertext;  // with the 16-byte tag at the end
  std::optional<Bytes> kdf_salt;
  std::optional<Bytes> password_salt;
  friend bool operator==(const EncryptedBackup&, const EncryptedBackup&) = default;
};

// The payload's JSON text: version, created_at, transcriptions, settings, user_data.
std::string backup_data_json(const BackupData& data);

// Refuses a target that would write under the machine key.
std::expected<EncryptedBackup, BackupError> encrypt_backup_data(const BackupData& data, const BackupTarget& target);
std::string encode_encrypted_backup(const EncryptedBackup& envelope);

// The key and header (version, created_at, fresh nonce and salt) of one file about to be sealed
// under the target: the password key when one is in force, else the device key (never the
// machine key).
struct SealingKey {
  EncryptedBackup header;  // without ciphertext
  Bytes key;
};
std::expected<SealingKey, BackupError> sealing_key(const BackupTarget& target, std::string created_at);

// Takes the next piece of a file's text; answers 0 or the system's error number, which stops the
// writing.
using PutText = std::function<int(std::string_view)>;
// The envelope's text, the same bytes as encode_encrypted_backup of the sealed payload, handed to
// put in pieces while the payload is encrypted record by record: neither the payload's text nor its
// ciphertext is held whole. Answers put's first failure, EIO when the cipher fails, or
// kBackupTooLarge as soon as the text would pass max_bytes (what was put before must be discarded).
int write_sealed_backup(const SealingKey& sealing, const BackupPayload& payload, const PutText& put,
                        std::uintmax_t max_bytes = kMaxBackupFileBytes);
// Reads any layout of the envelope's fields in one pass, costing the text and the bytes it holds.
// The error is the reader's text with its place ("missing field `nonce` at line 1 column 45").
std::expected<EncryptedBackup, std::string> parse_encrypted_backup(std::string_view text);

// The associated data: the compact JSON of version, created_at, then kdf_salt or password_salt
// when present, as in the envelope.
std::string backup_header_aad(const EncryptedBackup& envelope);
// The AES key of a version-2 file: PBKDF2 over the device key's 64 characters and kdf_salt.
Bytes device_file_key(std::string_view device_key, const Bytes& kdf_salt);
// The payload's JSON text in wiped memory, or a Decryption error when the key does not open the
// file.
std::expected<SecretText, BackupError> decrypt_backup(const EncryptedBackup& envelope, const Bytes& key);
// Whether the target's keys (device key for version 2, any keyring key with the file's salt
// for version 3) open the file; the same for a file (envelope_file.h).
bool target_opens(const EncryptedBackup& envelope, const BackupTarget& target);

std::string backup_key_label(const BackupTarget& target);
// SHA-256 over the label, 0x00, the transcriptions and, unless the user data is empty, 0x01, the
// settings and the user data. Team packs count as user data.
std::string backup_signature(const BackupPayload& payload, std::string_view key_label);

}  // namespace ferrowhistle::backup
