/*
 * Holds one decrypted backup between a question and its answer. keep fills the single slot and
 * sets a timer; take, discard and the timer each empty that slot under the mutex, so only one of
 * them gets the entry. take then compares the opening and the file's identity with what was kept,
 * and drops the plaintext when either differs.
 */
#include "services/backup/kept_preview.h"

#include <sys/stat.h>

#include <utility>

#include "core/log.h"

namespace ferrowhistle::backup {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::backup"};

std::int64_t stat_time_ns(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
}

}  // namespace

std::optional<BackupFileIdentity> backup_file_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return BackupFileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                            static_cast<std::uint64_t>(status.st_size), stat_time_ns(status.st_mtim),
                            stat_time_ns(status.st_ctim)};
}

KeptPreview::KeptPreview() : salt_(random_bytes(kSaltLength)) {}

std::string KeptPreview::password_digest(const std::optional<std::string>& password) const {
  // No password and an empty one both give an empty digest, so take treats them as the same.
  if (!password || password->empty()) return {};
  Sha256Stream digest;
  digest.update(std::string_view(reinterpret_cast<const char*>(salt_.data()), salt_.size()));
  digest.update(*password);
  return digest.hex_digest();
}

void KeptPreview::keep(Clock& clock, const BackupOpening& opening, const BackupFileIdentity& identity,
                       SecretText plaintext) {
  Entry entry{0,        opening.path,        password_digest(opening.password), opening.machine_key_confirmed,
              identity, std::move(plaintext)};
  // Declared outside the locked block so that the earlier plaintext is destroyed after the mutex
  // is released.
  std::optional<Entry> earlier;
  std::uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    number = ++kept_count_;
    entry.number = number;
    earlier = std::exchange(entry_, std::move(entry));
  }
  // The weak pointer keeps a waiting timer from holding this object alive, and works only when a
  // shared_ptr owns it. The number ties the timer to its own entry: the timer of entry 1 does
  // nothing once entry 2 has taken its place.
  clock.run_after(kLifetime, [kept = weak_from_this(), number] {
    if (auto alive = kept.lock()) alive->expire(number);
  });
}

std::optional<KeptPreview::Entry> KeptPreview::release() {
  std::lock_guard lock(mutex_);
  return std::exchange(entry_, std::nullopt);
}

std::optional<SecretText> KeptPreview::take(const BackupOpening& opening) {
  // Released first: whatever happens next, the content is not given twice.
  auto entry = release();
  if (!entry) return std::nullopt;
  if (entry->path != opening.path || entry->machine_key_confirmed != opening.machine_key_confirmed ||
      entry->password_digest != password_digest(opening.password)) {
    kLog.info("Restore: opened differently from the question; reading the file again");
    return std::nullopt;
  }
  // A file that is gone or no longer regular has no identity and so never matches.
  if (backup_file_identity(opening.path) != entry->identity) {
    kLog.info("Restore: the file changed after the question; reading it again");
    return std::nullopt;
  }
  return std::move(entry->plaintext);
}

void KeptPreview::discard() { (void)release(); }

bool KeptPreview::holds() const {
  std::lock_guard lock(mutex_);
  return entry_.has_value();
}

void KeptPreview::expire(std::uint64_t number) {
  // Outlives the lock, so the plaintext is destroyed without holding up other callers.
  std::optional<Entry> expired;
  {
    std::lock_guard lock(mutex_);
    if (!entry_ || entry_->number != number) return;
    expired = std::exchange(entry_, std::nullopt);
  }
  kLog.info("Restore: the opened backup was dropped after {} minutes without an answer", kLifetime.count());
}

}  // namespace ferrowhistle::backup
