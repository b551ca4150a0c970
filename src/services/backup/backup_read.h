#pragma once
// Opening a backup or export file for restore: the envelope and payload read by the strict record
// rules (messages end with the line and column), the key chosen by the salts the file carries.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/backup/backup_envelope.h"
#include "services/backup/backup_error.h"
#include "services/backup/envelope_file.h"
#include "services/backup/secret_text.h"
#include "services/database/records.h"

namespace ferrowhistle::backup {

inline constexpr std::string_view kDamagedFile =
    "This backup file is damaged and cannot be restored; choose another backup file.";
inline constexpr std::string_view kOtherComputer =
    "This backup was made on another computer or with an earlier key and cannot be opened here; restore it on "
    "the computer that made it.";

// The payload as restore reads it; user_data is absent when the file carries none. Its text is
// wiped when it is dropped.
struct RestorePayload {
  std::uint32_t version = 1;
  std::string created_at;
  std::vector<database::TranscriptionRecord> transcriptions;
  nlohmann::ordered_json settings;
  std::optional<database::BackupUserData> user_data;

  RestorePayload() = default;
  RestorePayload(const RestorePayload&) = default;
  RestorePayload(RestorePayload&&) noexcept = default;
  // What was held before is wiped with the parameter.
  RestorePayload& operator=(RestorePayload other) noexcept;
  ~RestorePayload();
};

std::expected<RestorePayload, std::string> parse_backup_data(std::string_view text);

// A file that may be a backup, its envelope read: a missing file is NotFound (the path quoted
// short), a folder, pipe or device NotABackup, a file that cannot be read Io, a file over
// max_bytes damaged, one that does not read as an envelope NotABackup (the reader's message goes
// to the log).
std::expected<EnvelopeFile, BackupError> open_backup_envelope(const std::filesystem::path& path,
                                                              std::uintmax_t max_bytes = kMaxBackupFileBytes);

// What a read of a backup is for: its plaintext, or only to learn whether the keys open it (the
// plaintext is then empty, and nothing of it was stored).
enum class BackupReading { Plaintext, KeyCheck };

// Decrypts the file with the target's device key and keyring, or the password. An empty device
// key opens nothing. The plaintext is held in wiped, locked memory.
std::expected<SecretText, BackupError> read_backup_plaintext(const EnvelopeFile& envelope, const BackupTarget& target,
                                                             const std::optional<std::string>& password,
                                                             BackupReading reading = BackupReading::Plaintext);
// The same for the file at path, its envelope read first.
std::expected<SecretText, BackupError> read_backup_plaintext(const BackupTarget& target,
                                                             const std::filesystem::path& path,
                                                             const std::optional<std::string>& password);

// The payload of a decrypted file; one that does not read as a payload is damaged (the decryption
// variant with kDamagedFile), the reader's message going to the log.
std::expected<RestorePayload, BackupError> parse_restore_payload(const SecretText& plain,
                                                                 const std::filesystem::path& path);

// read_backup_plaintext, then parse_restore_payload.
std::expected<RestorePayload, BackupError> read_backup_file(const BackupTarget& target,
                                                            const std::filesystem::path& path,
                                                            const std::optional<std::string>& password);

}  // namespace ferrowhistle::backup
