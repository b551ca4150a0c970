/*
 * Chooses the sentence shown to the user when the library or its folder cannot be used. Each one
 * says that nothing can be saved and ends in a step to take, grouped by what the user can do about
 * the failure, not by the exact SQLite code.
 */
#include "services/storage/library_failure.h"

#include <fmt/format.h>
#include <sqlite3.h>

namespace ferrowhistle::storage {

std::string library_failure_sentence(const database::DatabaseError& error, const std::filesystem::path& file) {
  // The low byte of an extended SQLite code is its primary code: SQLITE_CANTOPEN_ISDIR is 526, and
  // 526 & 0xFF is 14, SQLITE_CANTOPEN. Without the mask, extended codes would fall through to the
  // default.
  switch (error.sqlite_code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return fmt::format(
          "Ferrowhistle's library file is damaged, so it cannot be opened and nothing can be saved. Move {} "
          "somewhere else to keep it, then choose Retry to start a new library; a backup can be restored into it "
          "from Settings.",
          file.string());
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      return fmt::format(
          "Ferrowhistle cannot write to its library file {}, so nothing can be saved. Check that the file and its "
          "folder belong to you and can be written, then choose Retry.",
          file.string());
    case SQLITE_FULL:
      return "The disk is full, so Ferrowhistle cannot open its library and nothing can be saved. Free some space, "
             "then choose Retry.";
    // Takes every code not listed above, SQLITE_IOERR among them.
    default:
      return fmt::format(
          "Ferrowhistle's library file {} could not be read, so nothing can be saved. Check that its disk is "
          "connected and working, then choose Retry.",
          file.string());
  }
}

std::string data_folder_failure_sentence(const std::filesystem::path& folder) {
  return fmt::format(
      "Ferrowhistle cannot make its data folder {}, so nothing can be saved. Check that your home folder can be "
      "written and its disk has room, then choose Retry.",
      folder.string());
}

}  // namespace ferrowhistle::storage
