/*
 * Keeps the small JSON record of the last backup and the last failure in the app data folder. One
 * table of members drives both writing and reading. Recording an outcome loads the state, changes
 * some members and saves the whole again, so callers must keep such updates from overlapping, as
 * the backup runs do with their lock. Without an app data folder, loading gives an empty state and
 * saving does nothing.
 */
#include "services/backup/backup_state.h"

#include <fstream>
#include <iterator>

#include "core/log.h"
#include "services/backup/backup_folder.h"
#include "services/database/json_fields.h"
#include "util/json_text.h"
#include "util/time_text.h"
#include "util/utf8.h"

namespace ferrowhistle::backup {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::backup"};

using Member = std::optional<std::string> BackupState::*;
// The order is part of the format: a state stored as an array is read by position, so new members
// belong at the end.
constexpr std::pair<std::string_view, Member> kMembers[] = {
    {"last_signature", &BackupState::last_signature},   {"last_backup_file", &BackupState::last_backup_file},
    {"last_success_at", &BackupState::last_success_at}, {"last_error", &BackupState::last_error},
    {"last_error_at", &BackupState::last_error_at},
};

// Null is accepted and leaves the target as it was, which is empty in a fresh state. Any other
// type than a string fails the whole parse.
bool read_member(const nlohmann::json& value, std::optional<std::string>& target) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  target = value.get<std::string>();
  return true;
}

// Earlier versions kept the state under another name. The file is linked under the new name and
// then unlinked, so that a state written meanwhile under the new name is never replaced; where the
// folder takes no links it is renamed.
void move_earlier_state_file(const fs::path& folder) {
  const fs::path earlier = folder / std::string(kEarlierBackupStateFile);
  const fs::path current = folder / std::string(kBackupStateFile);
  std::error_code ec;
  // Links are looked at, not followed: a link under the earlier name is left alone, and even a
  // dangling one under the new name counts as present.
  if (!fs::is_regular_file(fs::symlink_status(earlier, ec)) || fs::exists(fs::symlink_status(current, ec))) return;
  // Unlike a rename, making a hard link fails when the new name already exists.
  fs::create_hard_link(earlier, current, ec);
  if (ec == std::errc::file_exists) return;  // written meanwhile under the new name: that one holds
  if (ec) {
    ec.clear();
    fs::rename(earlier, current, ec);
  } else {
    // If the program stops before this, both names remain and later calls return at the check
    // above, with the new name in use.
    fs::remove(earlier, ec);
  }
  if (ec) {
    kLog.warn("Could not move the backup state file to {}: {}", kBackupStateFile, ec.message());
  } else {
    kLog.info("Moved the backup state file to {}", kBackupStateFile);
  }
}

}  // namespace

// Writes every member, with null for an empty one, so the layout is the same for any state.
std::string backup_state_text(const BackupState& state) {
  std::string out = "{\n";
  bool first = true;
  for (const auto& [name, member] : kMembers) {
    if (!first) out += ",\n";
    first = false;
    out += "  ";
    json_text::append_string(out, name);
    out += ": ";
    const auto& value = state.*member;
    if (value) {
      json_text::append_string(out, *value);
    } else {
      out += "null";
    }
  }
  out += "\n}";
  return out;
}

std::optional<BackupState> parse_backup_state(std::string_view text) {
  auto doc = json_text::parse_document(text);
  if (!doc) return std::nullopt;
  BackupState state;
  const auto& value = doc->value;
  if (value.is_array()) {
    // A shorter array is fine: one with a single string sets last_signature and leaves the rest
    // empty. One with more than five entries is refused.
    if (value.size() > std::size(kMembers)) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!read_member(value[i], state.*kMembers[i].second)) return std::nullopt;
    }
    return state;
  }
  // A repeated name would make the value ambiguous, so the document is refused. Unknown names are
  // ignored and missing ones stay empty.
  if (!value.is_object() || !doc->duplicates_at("").empty()) return std::nullopt;
  for (const auto& [name, member] : kMembers) {
    const auto found = value.find(std::string(name));
    if (found != value.end() && !read_member(*found, state.*member)) return std::nullopt;
  }
  return state;
}

// Does not report failure: a missing, unreadable or malformed file gives an empty state. The next
// automatic run then finds no recorded file and writes a new backup.
BackupState load_backup_state(const std::optional<fs::path>& app_data_folder) {
  if (!app_data_folder) return {};
  // Must come before the open, or a state still under the earlier name would be missed.
  move_earlier_state_file(*app_data_folder);
  std::ifstream in(*app_data_folder / std::string(kBackupStateFile), std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_backup_state(text).value_or(BackupState{});
}

void save_backup_state(const std::optional<fs::path>& app_data_folder, const BackupState& state) {
  if (!app_data_folder) return;
  std::error_code ec;
  fs::create_directories(*app_data_folder, ec);
  // A failure is only logged, so it does not turn a finished backup into a failed one.
  if (auto written = write_file_atomically(*app_data_folder / std::string(kBackupStateFile), backup_state_text(state));
      !written) {
    kLog.warn("Could not save backup state: {}", written.error());
  }
}

void record_backup_success(const std::optional<fs::path>& app_data_folder, std::string_view signature,
                           const fs::path& file) {
  if (!app_data_folder) return;
  BackupState state = load_backup_state(app_data_folder);
  state.last_signature = std::string(signature);
  // The state is stored as JSON text, which must be valid UTF-8, while a path may hold any bytes.
  state.last_backup_file = utf8::sanitize(file.native());
  state.last_success_at = time_text::now_rfc3339_utc();
  state.last_error.reset();
  state.last_error_at.reset();
  save_backup_state(app_data_folder, state);
}

// Leaves the signature, file and time of the last success in place, so the last good backup stays
// known and a later unchanged run can clear the error.
void record_backup_failure(const std::optional<fs::path>& app_data_folder, std::string_view message) {
  if (!app_data_folder) return;
  BackupState state = load_backup_state(app_data_folder);
  state.last_error = std::string(message);
  state.last_error_at = time_text::now_rfc3339_utc();
  save_backup_state(app_data_folder, state);
}

}  // namespace ferrowhistle::backup
