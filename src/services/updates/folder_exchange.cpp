/*
 * Exchanges the program's folder with a new version's and keeps a record on disk, from which a
 * later start can finish or undo an exchange that was cut short. The install's side writes the
 * record, swaps the folders, tries the new program, confirms the record and removes the old
 * version, all under locks on both folders. The start's side works out from the record's flags and
 * the identity of the folder in place how far that got. Both depend on the record being written
 * before the swap and removed only after the folder it names has been dealt with.
 */
#include "services/updates/folder_exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/log.h"
#include "services/updates/update_install.h"

namespace ferrowhistle::updates {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger kExchangeLog{"ferrowhistle::services::updater"};

// Must be called before another library call can change errno.
std::string exchange_failure_text() { return std::strerror(errno); }

// A renamed or unlinked name is sure to outlast a power loss only once its folder is synced.
// Failure is ignored: a record that comes back is settled again by the next start.
void sync_record_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

void remove_record(const fs::path& program_folder) {
  const fs::path path = exchange_record_path(program_folder);
  ::unlink(path.c_str());
  sync_record_folder(path.parent_path());
}

}  // namespace

// The path fresh changes its meaning on the way: it leads to the new version at first, to the old
// one after the swap, and to the new one again after a swap back. That is why the same removal of
// fresh is right in each branch.
std::expected<void, std::string> exchange_program_folder(const fs::path& program_folder, const fs::path& fresh,
                                                         const std::string& program_name, std::string_view version,
                                                         std::chrono::milliseconds start_deadline,
                                                         const ExchangeObserver& observe) {
  const auto step = [&observe](ExchangeStep done) {
    if (observe) observe(done);
  };
  std::error_code ignored;
  // Device and inode stay with a folder when it is renamed, so they tell later which version is in
  // place, where the paths cannot.
  const auto fresh_identity = folder_identity(fresh);
  if (!fresh_identity)
    return std::unexpected("The new version's folder could not be examined: " + exchange_failure_text());
  // A start meanwhile, the new version's start check first of all, leaves the exchange to this.
  const auto old_locked = ExchangeLock::try_take(program_folder);
  // After the swap the program's path leads to this folder, so a start that tries the lock there
  // would not meet one held on the old folder alone.
  const auto new_locked = ExchangeLock::try_take(fresh);
  if (!old_locked || !new_locked) {
    fs::remove_all(fresh, ignored);
    return std::unexpected(std::string("Another install or start is at work on the program's folder; try again."));
  }
  ExchangeRecord record{fresh, fresh_identity->device, fresh_identity->inode, std::string(version), false};
  // Has to come before the swap. A stop between the two leaves a record that does not match the
  // folder in place, read later as an unfinished install; the other way round, an unproven version
  // would be in place with nothing to say so.
  if (auto written = write_exchange_record(program_folder, record); !written) return written;
  step(ExchangeStep::Recorded);
  if (auto exchanged = exchange_folders(program_folder, fresh); !exchanged) {
    fs::remove_all(fresh, ignored);
    remove_record(program_folder);
    return exchanged;
  }
  step(ExchangeStep::Exchanged);
  // The old program now sits at the fresh folder's name, until the new one has shown it starts.
  auto started = confirm_program_starts(program_folder / program_name, version, start_deadline);
  if (started) {
    step(ExchangeStep::StartChecked);
    record.confirmed = true;
    // A confirmation that cannot be written counts as a failed start, since the next start would
    // find the record unconfirmed and undo the update anyway.
    started = write_exchange_record(program_folder, record);
  }
  if (!started) {
    kExchangeLog.warn("Update: version {} did not start: {}", version, started.error());
    // Should this fail, the record stays and the next start tries again.
    if (auto back = exchange_folders(program_folder, fresh); !back) {
      return std::unexpected(fmt::format(
          "Version {} did not start here, and the installed version could not be put back: {}", version, back.error()));
    }
    fs::remove_all(fresh, ignored);
    remove_record(program_folder);
    return std::unexpected(fmt::format("Version {} did not start here; the installed version was put back.", version));
  }
  step(ExchangeStep::Confirmed);
  // From the confirmation on, the new version stays: a start after a stop here only removes the
  // old one. The record goes last, so that a half-removed folder is still named by it.
  fs::remove_all(fresh, ignored);
  step(ExchangeStep::OldRemoved);
  remove_record(program_folder);
  return {};
}

std::string put_back_notice(std::string_view version) {
  return fmt::format(
      "The update to Ferrowhistle {} was undone: that version had not shown that it starts on this computer, so "
      "the version you had before was put back.",
      version);
}

SettledExchange settle_unfinished_exchange(const fs::path& program_folder) {
  const fs::path path = exchange_record_path(program_folder);
  std::error_code ignored;
  // symlink_status sees a dangling link as something present, so it reaches the next test instead
  // of passing for no record.
  if (!fs::exists(fs::symlink_status(path, ignored))) return {};
  // Something else at the record's place (a folder, a pipe) is none of an update's: left as it is.
  if (!record_place_is_regular(program_folder)) {
    return {false, fmt::format("Update: {} is not an update's record; it was left as it is", path.string()), {}};
  }
  // An install at work holds the lock; it settles its own exchange.
  const auto lock = ExchangeLock::try_take(program_folder);
  if (!lock) return {};
  // Read only under the lock, so that an install cannot be changing the record meanwhile.
  auto record = read_exchange_record(program_folder);
  if (!record || !held_beside(program_folder, record->held)) {
    remove_record(program_folder);
    return {false, "Update: removed a record of an exchange that could not be read; the program was left as it is", {}};
  }
  const std::string put_back_said = fmt::format(
      "Update: version {} had not confirmed its start; the version before it was put back", record->version);
  // Tested before the identity: once the old version is back, the folder in place no longer
  // matches the record, and the case below for an unfinished install would remove the new version
  // without the user's notice.
  if (record->put_back) {
    // This is the version put back: what is left of the new one goes.
    fs::remove_all(record->held, ignored);
    remove_record(program_folder);
    return {false, put_back_said, put_back_notice(record->version)};
  }
  if (record->confirmed) {
    fs::remove_all(record->held, ignored);
    remove_record(program_folder);
    return {false, fmt::format("Update: removed the version that {} replaced", record->version), {}};
  }
  // If the record names inode 812 and the program's folder has 812 on the same device, the swap
  // took place and held is the old version. With inode 640 there it did not, and held is the new
  // version.
  const bool exchanged = folder_identity(program_folder) == FolderIdentity{record->new_device, record->new_inode};
  if (!exchanged) {
    fs::remove_all(record->held, ignored);
    remove_record(program_folder);
    return {false, fmt::format("Update: removed version {}, whose install did not finish", record->version), {}};
  }
  // With no old folder to swap in, the unconfirmed version is the only one left, so just the
  // record goes.
  if (!folder_identity(record->held)) {
    remove_record(program_folder);
    return {false,
            fmt::format("Update: version {} had not confirmed its start, but the version before it is gone; version {} "
                        "stays",
                        record->version, record->version),
            {}};
  }
  // On failure the record stays unconfirmed, so the next start tries again.
  if (auto back = exchange_folders(program_folder, record->held); !back) {
    return {false,
            fmt::format("Update: version {} had not confirmed its start, and the version before it could not be put "
                        "back: {}",
                        record->version, back.error()),
            {}};
  }
  // The version put back starts next and finishes this.
  record->put_back = true;
  // If the mark cannot be written, the next start sees an unconfirmed record that does not match
  // the folder in place; it still removes the new version, but as an unfinished install and
  // without a notice.
  if (auto marked = write_exchange_record(program_folder, *record); !marked) {
    kExchangeLog.warn("Update: {}", marked.error());
  }
  return {true, put_back_said, {}};
}

}  // namespace ferrowhistle::updates
