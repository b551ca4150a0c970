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
#include "services/database/records.h"

namespace ferrowhistle::backup {

inline constexpr std::string_view kDamagedFile = "This backup file is damaged and cannot be restored.";
inline constexpr std::string_view kOtherComputer =
    "This backup was made on another computer or with an earlier key and cannot be opened here.";

// The payload as restore reads it; user_data is absent when the file carries none.
struct RestorePayload {
  std::uint32_t version = 1;
  std::string created_at;
  std::vector<database::TranscriptionRecord> transcriptions;
  nlohmann::ordered_json settings;
  std::optional<database::BackupUserData> user_data;
};

std::expected<RestorePayload, std::string> parse_backup_data(std::string_view text);

// The text of a file that may be a backup: a missing file is NotFound (the path quoted short), a
// folder, pipe or device NotABackup, a file that cannot be read Io, a file over
// kMaxBackupFileBytes damaged.
std::expected<std::string, BackupError> read_backup_text(const std::filesystem::path& path,
                                                         std::uintmax_t max_bytes = kMaxBackupFileBytes);

// Reads, decrypts and parses the file with the target's device key and keyring, or the password.
// An empty device key opens nothing. A file that does not read as an envelope is not a backup; one
// whose plaintext does not read as a payload is damaged (the decryption variant with kDamagedFile);
// the reader's message goes to the log.
std::expected<RestorePayload, BackupError> read_backup_file(const BackupTarget& target,
                                                            const std::filesystem::path& path,
                                                            const std::optional<std::string>& password);

}  // namespace ferrowhistle::backup
