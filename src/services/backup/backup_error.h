#pragma once
// The error of backup, export and restore: display() for the log, sentence() for the user.
#include <string>

namespace ferrowhistle::backup {

enum class BackupErrorKind {
  FolderNotAvailable,
  Encryption,  // detail: the user's sentence
  Decryption,  // detail: the user's sentence where a user sees it (a damaged file, another computer's)
  Io,
  Unreadable,  // the chosen file could not be opened or read; detail: the user's sentence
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
  // One sentence for the user that says what to do.
  std::string sentence() const;
  friend bool operator==(const BackupError&, const BackupError&) = default;
};

// "{description} (os error {number})" for errno.
std::string os_error_text(int error_number);

}  // namespace ferrowhistle::backup
