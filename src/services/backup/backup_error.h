#pragma once
// The error of backup, export and restore; commands put their own sentence around display().
#include <string>

namespace ferrowhistle::backup {

enum class BackupErrorKind {
  FolderNotAvailable,
  Encryption,
  Decryption,
  Io,
  Serialization,
  FolderMissing,  // detail: the folder path
  CannotSave,     // detail: the folder path; second: the system's text
  NotFound,       // detail: the path
  PasswordRequired,
  WrongPassword,
  NotABackup,      // the file is not a backup envelope; nothing of it is quoted
  MachineKeyOnly,  // it opens only under the computed machine key, which anyone can compute
  TooLarge,        // the file would pass the size restore can read; nothing was kept
};

struct BackupError {
  BackupErrorKind kind;
  std::string detail;
  std::string second;

  std::string display() const;
  friend bool operator==(const BackupError&, const BackupError&) = default;
};

// "{description} (os error {number})" for errno.
std::string os_error_text(int error_number);

}  // namespace ferrowhistle::backup
