#pragma once
// restore_backup: opens a backup or export file with the right key, then merges its user data,
// adds its voice commands and writes its transcriptions as one all-or-nothing change.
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

// Whether the user has agreed to restore a file that only the machine key opens. That key is
// computed from the host and user names, so anyone can seal a file under it.
enum class MachineKeyFiles { AskFirst, Confirmed };

// The file's plaintext, read with the device key and saved passwords (or the typed password), and
// once more with the machine key when the device key cannot open it; a file that only the machine
// key opens is decrypted and given back only when confirmed, else the MachineKeyOnly error.
std::expected<SecretText, BackupError> read_backup_for_restore(const BackupPlaces& places,
                                                               const std::filesystem::path& path,
                                                               const std::optional<std::string>& password,
                                                               MachineKeyFiles machine_key_files);

// What a restore of the file would bring, read and decrypted but not written: {created_at,
// transcriptions, transcriptions_replaced (those that would overwrite a copy here), dictionary,
// shortcuts, learned_corrections, voice_commands, settings (whether it carries them)}, or the same
// sentence restore_backup would answer. The content read stays in the area's KeptPreview for the
// restore that follows, for at most its lifetime on clock.
std::expected<nlohmann::ordered_json, std::string> preview_backup(const DatabaseSlot& db_slot,
                                                                  const BackupPlaces& places, Clock& clock,
                                                                  const std::filesystem::path& path,
                                                                  const std::optional<std::string>& password,
                                                                  MachineKeyFiles machine_key_files);

// The summary {transcriptions, dictionary, shortcuts, learned_corrections, voice_commands,
// settings, kept_local}, or the one sentence for the user. Nothing is written before the file has
// been read and, for a machine-key file, confirmed. The content kept by preview_backup is used
// when it was read from this file, unchanged since, opened the same way; either way it is dropped.
std::expected<nlohmann::ordered_json, std::string> restore_backup(
    const DatabaseSlot& db_slot, const EngineSlot& engine_slot, platform::Shell& shell, const BackupPlaces& places,
    const std::filesystem::path& path, const std::optional<std::string>& password, MachineKeyFiles machine_key_files);

}  // namespace ferrowhistle::backup
