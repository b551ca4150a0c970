#pragma once
// The decrypted content of the backup the user was last asked about, kept in memory for the
// restore that follows the question, so that a large file is not decrypted twice. It is given
// only for the same file, unchanged, opened the same way, and only once; a cancel, a newer
// question, its lifetime's end or the program's end drops it. It is held as the plaintext in
// wiped, locked memory (secret_text.h), so that dropping it leaves nothing of it behind.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "services/backup/backup_crypto.h"
#include "services/backup/secret_text.h"

namespace ferrowhistle::backup {

// What tells one state of a file from another: a write, a rename over it or a touch changes it.
struct BackupFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const BackupFileIdentity&, const BackupFileIdentity&) = default;
};

// The identity of the regular file at path (links followed); nothing for anything else.
std::optional<BackupFileIdentity> backup_file_identity(const std::filesystem::path& path);

// How the file was opened: the typed password (empty counts as none) and whether the user agreed
// to a file only the machine key opens.
struct BackupOpening {
  std::filesystem::path path;
  std::optional<std::string> password;
  bool machine_key_confirmed = false;
};

class KeptPreview : public std::enable_shared_from_this<KeptPreview> {
 public:
  // Long enough to read the question, short enough that the content does not linger.
  static constexpr std::chrono::minutes kLifetime{5};

  KeptPreview();

  // Keeps the plaintext, read from the file while it had this identity, in place of anything kept
  // before, until kLifetime has passed on clock.
  void keep(Clock& clock, const BackupOpening& opening, const BackupFileIdentity& identity, SecretText plaintext);
  // The kept plaintext when it was kept for this opening and the file is still as it was read;
  // nothing otherwise. Either way nothing stays kept.
  std::optional<SecretText> take(const BackupOpening& opening);
  void discard();
  bool holds() const;

 private:
  struct Entry {
    std::uint64_t number = 0;
    std::filesystem::path path;
    std::string password_digest;
    bool machine_key_confirmed = false;
    BackupFileIdentity identity;
    SecretText plaintext;
  };

  // Salted, so that the digest kept beside the content does not name the password.
  std::string password_digest(const std::optional<std::string>& password) const;
  std::optional<Entry> release();
  void expire(std::uint64_t number);

  const Bytes salt_;
  mutable std::mutex mutex_;
  std::optional<Entry> entry_;
  std::uint64_t kept_count_ = 0;
};

}  // namespace ferrowhistle::backup
