#pragma once
// The backup state file "backup_state.json" in the app data folder: the last success and the last
// failure. Written whole through a synced temporary file; any fault reads as empty. A state file
// under its earlier name is moved to this one the first time the state is read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::backup {

inline constexpr std::string_view kBackupStateFile = "backup_state.json";
inline constexpr std::string_view kEarlierBackupStateFile = "icloud_backup_state.json";

struct BackupState {
  std::optional<std::string> last_signature{};
  std::optional<std::string> last_backup_file{};
  std::optional<std::string> last_success_at{};
  std::optional<std::string> last_error{};
  std::optional<std::string> last_error_at{};
  friend bool operator==(const BackupState&, const BackupState&) = default;
};

// Two-space indented JSON, one member per line, no line break at the end.
std::string backup_state_text(const BackupState& state);
std::optional<BackupState> parse_backup_state(std::string_view text);

BackupState load_backup_state(const std::optional<std::filesystem::path>& app_data_folder);
void save_backup_state(const std::optional<std::filesystem::path>& app_data_folder, const BackupState& state);
void record_backup_success(const std::optional<std::filesystem::path>& app_data_folder, std::string_view signature,
                           const std::filesystem::path& file);
void record_backup_failure(const std::optional<std::filesystem::path>& app_data_folder, std::string_view message);

}  // namespace ferrowhistle::backup
