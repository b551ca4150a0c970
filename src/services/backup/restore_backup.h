#pragma once
// restore_backup: opens a backup or export file with the right key, then merges its user data,
// adds its voice commands and writes its transcriptions as one all-or-nothing change; before it,
// the preview of what the file brings.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "services/app_state/app_state.h"
#include "services/backup/backup_folder.h"

namespace ferrowhistle {
class Clock;
}  // namespace ferrowhistle
namespace ferrowhistle::platform {
class Shell;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::backup {

// Whether the user has agreed to restore a file that only the machine key opens. That key is
// computed from the host and user names, so anyone can seal a file under it.
enum class MachineKeyFiles { AskFirst, Confirmed };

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

// The user declined the restore: the content kept for the question is dropped at once.
void discard_backup_preview(BackupControl& control);

}  // namespace ferrowhistle::backup
