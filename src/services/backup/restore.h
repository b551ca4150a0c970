#pragma once
// Reading a backup or export file for a restore with the right key, and the restore's progress
// event; the restore itself is declared in backup/restore_backup.h.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/page_event.h"
#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/backup/backup_folder.h"
#include "services/backup/backup_read.h"
#include "services/backup/restore_backup.h"

namespace ferrowhistle::backup {

// Transcriptions written of all, while a restore writes them.
struct RestoreProgressCount {
  std::size_t done = 0;
  std::size_t total = 0;
};
nlohmann::ordered_json to_json(const RestoreProgressCount& count);

inline constexpr pages::Field kRestoreProgressFields[] = {{"done", pages::types::integer},
                                                          {"total", pages::types::integer}};
inline constexpr pages::Event<RestoreProgressCount> kRestoreProgressEvent{"restore-progress",
                                                                          pages::types::shape(kRestoreProgressFields)};
using RestoreProgress = std::function<void(std::size_t done, std::size_t total)>;

// The file's plaintext, read with the device key and saved passwords (or the typed password), and
// once more with the machine key when the device key cannot open it; a file that only the machine
// key opens is decrypted and given back only when confirmed, else the MachineKeyOnly error.
std::expected<SecretText, BackupError> read_backup_for_restore(const BackupPlaces& places,
                                                               const std::filesystem::path& path,
                                                               const std::optional<std::string>& password,
                                                               MachineKeyFiles machine_key_files);

}  // namespace ferrowhistle::backup
