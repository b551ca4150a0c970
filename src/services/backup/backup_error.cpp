/*
 * Turns a BackupError into text in two registers, a terse one that keeps technical detail and one
 * that advises the user. Both switch on kind, which decides whether detail holds a path, a system
 * text or a complete sentence, and sentence() falls back to display() for kinds whose text already
 * serves both.
 */
#include "services/backup/backup_error.h"

#include <fmt/format.h>

#include <cstring>

#include "util/file_sentences.h"

namespace ferrowhistle::backup {

std::string BackupError::display() const {
  switch (kind) {
    case BackupErrorKind::FolderNotAvailable:
      return "The backup folder is not available";
    case BackupErrorKind::Encryption:
      return fmt::format("Encryption error: {}", detail);
    case BackupErrorKind::Decryption:
      return fmt::format("Decryption error: {}", detail);
    case BackupErrorKind::Io:
      return fmt::format("IO error: {}", detail);
    case BackupErrorKind::Unreadable:
      // For this kind detail is already a whole sentence, so it gets no prefix.
      return detail;
    case BackupErrorKind::Serialization:
      return fmt::format("Serialization error: {}", detail);
    case BackupErrorKind::FolderMissing:
      return fmt::format(
          "The backup folder is not available: {}. Check that the drive is connected, or choose another folder.",
          detail);
    case BackupErrorKind::CannotSave:
      return fmt::format("Ferrowhistle cannot save to the backup folder {}: {}", detail, second);
    case BackupErrorKind::NotFound:
      return fmt::format("Backup not found: {}", detail);
    case BackupErrorKind::PasswordRequired:
      return "This backup is protected by a backup password. Enter the password to restore it.";
    case BackupErrorKind::WrongPassword:
      return "That backup password is not correct for this file.";
    case BackupErrorKind::NotABackup:
      return "This file is not a Ferrowhistle backup.";
    case BackupErrorKind::MachineKeyOnly:
      return "This backup was not made with this computer's backup key, so Ferrowhistle cannot tell who made it. "
             "Restore it only if you made it yourself.";
    case BackupErrorKind::TooLarge:
      // The figure is written out here and must follow kMaxBackupFileBytes, which is 1 << 30.
      return "The backup would be larger than 1 GiB, the largest file Ferrowhistle can restore, so it was not "
             "written. Delete transcriptions you no longer need and try again.";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new kind is not handled.
  return {};
}

std::string BackupError::sentence() const {
  switch (kind) {
    case BackupErrorKind::FolderNotAvailable:
      return "The backup folder is not available; check that your home folder can be written to, then try again.";
    case BackupErrorKind::Encryption:
    case BackupErrorKind::Decryption:
    case BackupErrorKind::Unreadable:
      // Whoever creates one of these three kinds must put a sentence fit for the user in detail,
      // since it is shown unchanged.
      return detail;
    case BackupErrorKind::Io:
    case BackupErrorKind::Serialization:
      return "The backup could not be read or written; check that its drive is still connected, then try again.";
    case BackupErrorKind::CannotSave:
      // The system's text in second is left out here; only display() carries it.
      return fmt::format(
          "Ferrowhistle cannot save in the backup folder {}; check that it can be written to and that its disk has "
          "room, then try again.",
          detail);
    case BackupErrorKind::NotFound:
      return std::string(file_sentences::kFileMissing);
    case BackupErrorKind::NotABackup:
      return "This file is not a Ferrowhistle backup; choose a .qzb file made by Export data or by automatic backup.";
    // These kinds are listed rather than caught by a default, so that a new kind calls for a
    // deliberate choice.
    case BackupErrorKind::FolderMissing:
    case BackupErrorKind::PasswordRequired:
    case BackupErrorKind::WrongPassword:
    case BackupErrorKind::MachineKeyOnly:
    case BackupErrorKind::TooLarge:
      break;
  }
  return display();
}

// Takes the number as an argument because errno may change before the text is built. On Linux, 28
// gives "No space left on device (os error 28)".
std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

}  // namespace ferrowhistle::backup
