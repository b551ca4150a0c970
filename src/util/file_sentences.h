#pragma once
// What the user is told when a file they chose cannot be opened, read or saved: one sentence that
// says what to do, picked by the system's error. The system's own text belongs in the log.
#include <string_view>

#include "util/regular_file.h"

namespace ferrowhistle::file_sentences {

inline constexpr std::string_view kFileMissing =
    "That file is not there any more; choose it again from where it is now.";
inline constexpr std::string_view kNotAFile = "That is a folder or a device, not a file; choose a file.";
inline constexpr std::string_view kFileNotAllowed =
    "Ferrowhistle is not allowed to read that file; change its permissions in the file manager, or choose another "
    "file.";
inline constexpr std::string_view kPathTooLong =
    "That file's path is too long to open; move the file to a folder with a shorter path, then choose it again.";
inline constexpr std::string_view kLinkLoop =
    "That name is a link that leads round in a loop; choose the file itself instead of the link.";
inline constexpr std::string_view kFileUnreadable =
    "That file could not be read; check that its drive is still connected, then choose it again.";

inline constexpr std::string_view kFolderNotAllowed =
    "Ferrowhistle is not allowed to save in that folder; choose another one in Downloads, Desktop or Documents.";
inline constexpr std::string_view kNoRoom =
    "There is not enough room for the file there; free some space or choose another folder, then save again.";
// Said also of a folder typed by hand that never existed.
inline constexpr std::string_view kFolderMissing = "There is no such folder; choose another folder, then save again.";
inline constexpr std::string_view kFolderLinkLoop =
    "That folder is reached through a link that leads round in a loop; choose another folder, then save again.";
inline constexpr std::string_view kFolderInTheWay =
    "A folder already has that name; choose another file name, then save again.";
// The system does not say whether the name or the folders above it are too long.
inline constexpr std::string_view kSavePathTooLong =
    "That file name or its folder's path is too long; choose a shorter name or another folder, then save again.";
inline constexpr std::string_view kNotSaved =
    "The file could not be saved; check that its drive is still connected, then save again.";

// A file chosen to be read that did not open.
std::string_view opening(const regular_file::OpenFailure& failure);
// A read of an opened file that failed with the system's error number.
std::string_view reading(int error);
// A file chosen to be saved, or its folder, that failed with the system's error number.
std::string_view saving(int error);

}  // namespace ferrowhistle::file_sentences
