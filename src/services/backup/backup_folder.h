#pragma once
// The backup folder and what is in it: choosing the target, writing one file, listing this
// installation's files and keeping the ten newest.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_words.h"
#include "platform/secret_store.h"
#include "services/backup/backup_control.h"
#include "services/backup/backup_envelope.h"

namespace ferrowhistle::backup {

// Backups go to a plain local folder: the sub-folder "Ferrowhistle" of the home folder.
inline constexpr text::FixedText kBackupFolderName{"Ferrowhistle"};
inline constexpr std::string_view kNoBackupFolder =
    text::joined<"The backup folder could not be made in ", platform::words::kHomeFolder, ".">;
inline constexpr std::string_view kBackupFolderFixed =
    text::joined<"Backups go to the folder ", kBackupFolderName, " in ", platform::words::kHomeFolder,
                 "; the folder cannot be changed.">;
inline constexpr std::string_view kInstallationIdFile = "backup_installation_id";
inline constexpr std::size_t kBackupsKept = 10;

// Where the backup code finds its keys, folders and locks; from the platform and the backup area's
// object in the program, from temporary folders in tests.
struct BackupPlaces {
  BackupControl& control;
  platform::SecretStore* secrets = nullptr;
  std::optional<std::filesystem::path> home{};
  std::optional<std::filesystem::path> app_data_folder{};
  std::optional<std::filesystem::path> key_lock_file{};
  std::string application_id{};
  // Where an export of the whole backup may be saved (Downloads, Desktop, Documents).
  std::vector<std::filesystem::path> export_folders{};
};

BackupPlaces default_backup_places(BackupControl& control, platform::SecretStore* secrets);

struct BackupFileEntry {
  std::filesystem::path path;
  std::string created_at;
};

// The application id with every character but ASCII letters, digits, "-" and "." as one "-";
// nothing for an empty identifier.
std::optional<std::string> application_id_tag(std::string_view application_id);
// 16 hex digits kept in the app data folder, made on first use; nothing when it cannot be kept.
std::optional<std::string> installation_id(const std::optional<std::filesystem::path>& app_data_folder);

BackupTarget backup_folder_target(const BackupPlaces& places, std::string device_key);
// The tag: the application id tag, "." and this installation's id; no tag when either is missing.
void set_backup_tag(BackupTarget& target, const BackupPlaces& places);
// Keyring, device key (the machine key refused while no password is in force), folder and tag.
std::expected<BackupTarget, std::string> resolve_backup_target(const BackupPlaces& places);
// The target from the device key alone (empty keyring).
BackupTarget device_backup_target(const BackupPlaces& places);

// A path as message and log text, invalid bytes replaced.
std::string path_text(const std::filesystem::path& path);

// "backup_<tag>_%Y%m%d_%H%M%S_%3f.qzb" in UTC.
std::string backup_file_name(const std::optional<std::string>& tag, std::chrono::system_clock::time_point time);

// A file that would pass max_bytes is not kept: TooLarge.
std::expected<std::filesystem::path, BackupError> write_backup_file(const BackupTarget& target,
                                                                    const BackupPayload& payload,
                                                                    std::uintmax_t max_bytes = kMaxBackupFileBytes);
// Removes every file of the folder named as a backup being written ("backup_…qzb.tmp"): the caller
// holds the lock of backup writes, so each is left over from a write that was killed.
void remove_temporary_backups(const std::filesystem::path& folder);

// Files named with the tag whose content reads as an envelope, newest created_at first.
std::expected<std::vector<BackupFileEntry>, BackupError> list_backups(const BackupTarget& target);
// Keeps the ten newest of the listed files that the target's keys open; nothing else is touched,
// and nothing at all without a tag.
std::expected<void, BackupError> prune_old_backups(const BackupTarget& target);

// Writes bytes to path, readable by its owner alone, through a synced temporary file in the same
// folder and a rename. The error is the system's text.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ferrowhistle::backup
