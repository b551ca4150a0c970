/*
 * Turns a target (folder, tag and keys) into backup files on disk, then lists and thins them out.
 * A target is built first: the device key is fetched, the folder found or made, and the tag formed
 * from the application id and an id kept on disk. Writing seals the payload into a temporary file,
 * syncs it, renames it to its final name and then prunes. Listing and pruning share one directory
 * scan that matches names by the tag, so a changed installation id hides earlier files from both.
 * Nothing here takes the lock that clearing temporary files relies on; the caller must hold it.
 */
#include "services/backup/backup_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "core/log.h"
#include "platform/paths.h"
#include "platform/user_folders.h"
#include "services/backup/backup_read.h"
#include "services/exports/export_file.h"
#include "util/descriptor_write.h"
#include "util/edition.h"
#include "util/time_text.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::backup {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::backup"};

BackupError cannot_save(const fs::path& folder, int error_number) {
  return {BackupErrorKind::CannotSave, path_text(folder), os_error_text(error_number)};
}

// The error code overload keeps a failed lookup from throwing; an unreadable path simply counts as
// no folder.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Syncing the directory makes the rename itself survive a power loss, not just the file's bytes.
// It is best effort: by then the file is complete under its final name, so a failure is not
// reported.
void sync_folder(const fs::path& folder) {
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// A backup holds everything the user dictated: its folder is the owner's alone when we make it.
std::error_code create_private_folder(const fs::path& folder) {
  std::error_code ec;
  // create_directories returns false with no error when the folder already exists, so this returns
  // success and leaves that folder's permissions alone. Only a folder made by this call goes on to
  // have them replaced.
  if (!fs::create_directories(folder, ec) || ec) return ec;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return ec;
}

// Writes the envelope while the payload is encrypted, syncs and renames; the errno of the failing
// step, 0 on success. The file is the owner's alone, and is created fresh rather than through
// whatever already has its temporary name.
int write_synced_then_rename(const fs::path& temporary, const fs::path& final_path, const SealingKey& sealing,
                             const BackupPayload& payload, std::uintmax_t max_bytes) {
  ::unlink(temporary.c_str());
  // The mode applies from creation, so the contents are never briefly readable by others. O_EXCL
  // makes the open fail if the name reappears after the unlink above.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // The callback reports 0 or an errno for each piece. The result can also be kBackupTooLarge,
  // which passes through the steps below unchanged for write_backup_file to recognise.
  int failure = write_sealed_backup(
      sealing, payload, [fd](std::string_view piece) { return descriptor::write_all(fd, piece) ? 0 : errno; },
      max_bytes);
  // From here each step runs only while failure is 0, except close, which must run in every case.
  // The first error wins, so a later close error cannot hide it. Syncing before the rename ensures
  // that the final name never points to data that has not reached the disk.
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), final_path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return failure;
  }
  sync_folder(final_path.parent_path());
  return 0;
}

// Upper case digits are refused, so an id file that holds them counts as invalid and
// installation_id replaces it.
bool is_hex16(std::string_view text) {
  return text.size() == 16 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Only the part after the last dot counts: "a.qzb" passes, "a.qzb.tmp" has the extension "tmp" and
// fails, and ".qzb" is a hidden file without an extension.
bool has_backup_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return name.substr(dot + 1) == "qzb";
}

}  // namespace

std::string path_text(const fs::path& path) { return utf8::sanitize(path.native()); }

BackupPlaces default_backup_places(BackupControl& control, platform::SecretStore* secrets) {
  BackupPlaces places{.control = control, .secrets = secrets};
  places.home = platform::paths::home_folder();
  places.app_data_folder = platform::paths::app_data_folder();
  // Without a support folder the lock path stays empty, and get_device_backup_key then goes on
  // with its thread lock alone.
  if (const auto support = platform::paths::application_support_folder()) {
    places.key_lock_file = *support / std::string(kKeyLockFileName);
  }
  places.application_id = std::string(edition::application_id());
  places.export_folders = platform::user_folders::export_folders();
  return places;
}

std::optional<std::string> application_id_tag(std::string_view application_id) {
  if (application_id.empty()) return std::nullopt;
  std::string tag;
  // Walks by code point, not by byte, so a character of several bytes gives one "-". For example
  // "a_é" becomes "a--": "a" is kept, "_" is replaced, and the two bytes of "é" are replaced
  // together.
  for (std::size_t pos = 0; pos < application_id.size();) {
    const auto decoded = utf8::decode(application_id, pos);
    const char32_t c = decoded.scalar;
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    tag += keep ? static_cast<char>(c) : '-';
    // Advancing by at least one byte guarantees that the loop ends even if a decode reports length
    // 0.
    pos += std::max<std::size_t>(decoded.length, 1);
  }
  return tag;
}

std::optional<std::string> installation_id(const std::optional<fs::path>& app_data_folder) {
  if (!app_data_folder) return std::nullopt;
  const fs::path file = *app_data_folder / std::string(kInstallationIdFile);
  if (std::ifstream in(file); in) {
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto id = text::trim_white_space(text);
    // A missing, unreadable or malformed file falls through to a new id, which overwrites it. The
    // tag changes with it, so files written under the old id drop out of listing and pruning.
    if (is_hex16(id)) return std::string(id);
  }
  std::error_code ec;
  // The error is ignored here because a folder that could not be made also makes the write below
  // fail, and that failure is reported.
  fs::create_directories(*app_data_folder, ec);
  const std::string id = to_hex(random_bytes(8));
  if (auto written = write_file_atomically(file, id); !written) {
    kLog.warn("Could not keep this installation's backup id: {}", written.error());
    // An id that could not be kept is not used for this run either: the next start would make
    // another one, and files tagged with this one would never be listed or pruned again.
    return std::nullopt;
  }
  return id;
}

BackupTarget backup_folder_target(const BackupPlaces& places, std::string device_key) {
  BackupTarget target;
  // Set before any early return, so the target carries its key even when no folder is found.
  target.device_key = std::move(device_key);
  if (!places.home) return target;
  // A home folder that does not exist is not created; the target is returned without a folder,
  // which write_backup_file reports as FolderNotAvailable.
  if (!path_exists(*places.home)) {
    kLog.info("Backup folder: the home folder was not found");
    return target;
  }
  const fs::path folder = *places.home / std::string(kBackupFolderName);
  // Anything of that name counts as existing, even a plain file. write_backup_file checks again
  // and answers FolderMissing if it is not a directory.
  if (!path_exists(folder) && create_private_folder(folder)) return target;
  kLog.info("Backup folder: {}", path_text(folder));
  target.folder = folder;
  return target;
}

void set_backup_tag(BackupTarget& target, const BackupPlaces& places) {
  const auto tag = application_id_tag(places.application_id);
  const auto id = installation_id(places.app_data_folder);
  if (tag && id) {
    target.tag = *tag + "." + *id;
  } else {
    // Without a tag the listing takes in every readable backup in the folder, and pruning does
    // nothing.
    target.tag.reset();
  }
}

std::expected<BackupTarget, std::string> resolve_backup_target(const BackupPlaces& places) {
  if (places.secrets == nullptr) return std::unexpected(std::string(kKeyringUnreadable));
  // Read before the device key, because get_device_backup_key may store a new key; an unreadable
  // keyring therefore stops the work before anything is changed.
  auto keyring = read_password_keyring(*places.secrets);
  if (!keyring) return std::unexpected(std::string(keyring_problem_text(keyring.error())));
  std::string device_key = get_device_backup_key(places.control, *places.secrets, places.key_lock_file);
  // get_device_backup_key falls back to the machine key without saying so, hence the comparison
  // with a fresh derivation. Testing active alone is enough, since read_password_keyring refuses
  // an active keyring whose first key is missing or malformed.
  if (!keyring->active && device_key == derive_machine_key()) return std::unexpected(std::string(kMachineKeyRefused));
  BackupTarget target = backup_folder_target(places, std::move(device_key));
  set_backup_tag(target, places);
  target.keyring = std::move(*keyring);
  return target;
}

// Unlike resolve_backup_target this cannot fail: without a secret store it uses the machine key,
// and it does not refuse that key.
BackupTarget device_backup_target(const BackupPlaces& places) {
  std::string device_key = places.secrets != nullptr
                               ? get_device_backup_key(places.control, *places.secrets, places.key_lock_file)
                               : derive_machine_key();
  BackupTarget target = backup_folder_target(places, std::move(device_key));
  set_backup_tag(target, places);
  return target;
}

std::string backup_file_name(const std::optional<std::string>& tag, std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto millis = time_point_cast<milliseconds>(time);
  // Flooring to whole days gives midnight UTC, and what is left over is the time of day. With
  // 07:08:09.042 the name ends in "070809_042.qzb". The fixed widths make names with the same tag
  // sort by time.
  const auto day = floor<days>(millis);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{millis - day};
  const std::string stamp =
      fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}_{:03}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                  clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
  return "backup_" + (tag ? *tag + "_" : std::string()) + stamp + ".qzb";
}

void remove_temporary_backups(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that cannot be opened or read further ends the loop quietly, since the cleanup must
  // not stop a backup from being written.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().native();
    // The tag is not checked, so unfinished files of other installations in the same folder go
    // too. Finished backups end in ".qzb" and do not match.
    if (!name.starts_with("backup_") || !name.ends_with(".qzb.tmp")) continue;
    // A link is removed itself, never what it points to.
    std::error_code removed;
    if (fs::remove(it->path(), removed)) kLog.info("Removed an unfinished backup: {}", path_text(it->path()));
  }
}

std::expected<fs::path, BackupError> write_backup_file(const BackupTarget& target, const BackupPayload& payload,
                                                       std::uintmax_t max_bytes) {
  if (!target.folder) return std::unexpected(BackupError{BackupErrorKind::FolderNotAvailable, {}, {}});
  const fs::path& folder = *target.folder;
  if (!is_folder(folder)) {
    const BackupError missing{BackupErrorKind::FolderMissing, path_text(folder), {}};
    // Something that is not a directory holds the name, so creating the folder could not succeed.
    if (path_exists(folder)) return std::unexpected(missing);
    const fs::path parent = folder.parent_path();
    // Only the last level is recreated. If the parent is gone too, the whole location is missing,
    // and building a new path there would put the backup somewhere unexpected. The equality test
    // covers a root path, which is its own parent.
    if (parent.empty() || parent == folder || !is_folder(parent)) return std::unexpected(missing);
    if (const std::error_code ec = create_private_folder(folder))
      return std::unexpected(cannot_save(folder, ec.value()));
  }
  // The key is prepared before the folder is touched, so a failure here leaves no temporary file
  // behind.
  auto sealing = sealing_key(target, time_text::now_rfc3339_utc());
  if (!sealing) return std::unexpected(sealing.error());
  const std::string name = backup_file_name(target.tag, std::chrono::system_clock::now());
  const fs::path final_path = folder / name;
  const fs::path temporary = folder / (name + ".tmp");
  remove_temporary_backups(folder);
  if (const int failure = write_synced_then_rename(temporary, final_path, *sealing, payload, max_bytes); failure != 0) {
    // kBackupTooLarge shares the int with errno values, so it must be picked out before the number
    // is turned into system error text.
    if (failure == kBackupTooLarge) return std::unexpected(BackupError{BackupErrorKind::TooLarge, {}, {}});
    return std::unexpected(cannot_save(folder, failure));
  }
  kLog.info("Created backup at {}", path_text(final_path));
  // Runs only once the new file is in place, so a failed write never costs an old backup. A failed
  // cleanup is just logged, because the backup itself succeeded.
  if (auto pruned = prune_old_backups(target); !pruned) {
    kLog.warn("Backup saved, but old backups could not be cleaned up: {}", pruned.error().display());
  }
  return final_path;
}

namespace {

// Only the header of each file is read for the listing; nothing of a file stays open.
struct ListedBackup {
  BackupFileEntry entry;
};

std::expected<std::vector<ListedBackup>, BackupError> read_listing(const BackupTarget& target) {
  if (!target.folder) return std::unexpected(BackupError{BackupErrorKind::FolderNotAvailable, {}, {}});
  // The closing "_" ends the tag, so a longer tag that starts with this one does not match.
  const std::string prefix = target.tag ? "backup_" + *target.tag + "_" : std::string();
  std::error_code ec;
  fs::directory_iterator it(*target.folder, ec);
  if (ec) return std::unexpected(BackupError{BackupErrorKind::Io, os_error_text(ec.value()), {}});
  std::vector<ListedBackup> listed;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(BackupError{BackupErrorKind::Io, os_error_text(ec.value()), {}});
    const std::string name = it->path().filename().native();
    if (!prefix.empty() && (!utf8::is_valid(name) || !name.starts_with(prefix))) continue;
    if (!has_backup_extension(name)) continue;
    auto envelope = open_backup_envelope(it->path());
    // A file that does not read as an envelope is skipped, so one damaged file cannot make the
    // whole listing fail.
    if (!envelope) continue;
    listed.push_back({{it->path(), envelope->header().created_at}});
  }
  // A failed increment turns the iterator into the end iterator and so leaves the loop before the
  // check inside it runs. This test keeps a partial listing from being returned as a full one.
  if (ec) return std::unexpected(BackupError{BackupErrorKind::Io, os_error_text(ec.value()), {}});
  // The dates are compared as text, which follows time as long as they share one RFC 3339 UTC
  // layout. Files with equal dates keep their directory order.
  std::stable_sort(listed.begin(), listed.end(), [](const ListedBackup& a, const ListedBackup& b) {
    return a.entry.created_at > b.entry.created_at;
  });
  return listed;
}

}  // namespace

std::expected<std::vector<BackupFileEntry>, BackupError> list_backups(const BackupTarget& target) {
  auto listed = read_listing(target);
  if (!listed) return std::unexpected(listed.error());
  std::vector<BackupFileEntry> entries;
  entries.reserve(listed->size());
  for (auto& backup : *listed) entries.push_back(std::move(backup.entry));
  return entries;
}

std::expected<void, BackupError> prune_old_backups(const BackupTarget& target) {
  // Without this installation's id in the tag the listing could hold another installation's files.
  if (!target.tag) return {};
  auto listed = read_listing(target);
  if (!listed) return std::unexpected(listed.error());
  // Only files this installation can open count: their created_at is authenticated, so a file
  // with a forged date can neither push genuine backups out nor be deleted itself.
  std::size_t kept = 0;
  for (const auto& backup : *listed) {
    // The listing holds no open files, so each one is opened again; a file that has vanished since
    // then is skipped.
    const auto envelope = open_backup_envelope(backup.entry.path);
    if (!envelope || !target_opens(*envelope, target)) continue;
    // Counting runs from newest to oldest. With 12 files that open, kept reaches 10 on the tenth,
    // and the eleventh and twelfth are removed.
    if (++kept <= kBackupsKept) continue;
    kLog.info("Removing old backup: {}", path_text(backup.entry.path));
    std::error_code ec;
    fs::remove(backup.entry.path, ec);
  }
  return {};
}

std::expected<void, std::string> write_file_atomically(const fs::path& path, std::string_view bytes) {
  // A bare file name has an empty parent path, which stands for the current folder.
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  auto written =
      exports::replace_file_in_folder(folder, path.filename().string(), bytes, exports::FileAccess::OwnerOnly);
  if (!written) return std::unexpected(os_error_text(written.error()));
  return {};
}

}  // namespace ferrowhistle::backup
