/*
 * Turns a failed open, read or save into one of the fixed sentences. A refusal that explains
 * itself is answered at once, any other by its error number; reading and saving keep separate
 * tables because one number needs different advice: ENOENT is a missing file to the first and a
 * missing folder to the second.
 */
#include "util/file_sentences.h"

#include <cerrno>

namespace ferrowhistle::file_sentences {

std::string_view opening(const regular_file::OpenFailure& failure) {
  switch (failure.refusal) {
    case regular_file::OpenRefusal::Missing:
      return kFileMissing;
    case regular_file::OpenRefusal::NotRegular:
      return kNotAFile;
    case regular_file::OpenRefusal::Unreadable:
      // Says too little by itself, so the error number decides: EACCES becomes kFileNotAllowed.
      break;
  }
  return reading(failure.error);
}

std::string_view reading(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kFileMissing;
    case EISDIR:
      return kNotAFile;
    case EACCES:
    case EPERM:
      return kFileNotAllowed;
    case ENAMETOOLONG:
      return kPathTooLong;
    case ELOOP:
      return kLinkLoop;
    default:
      return kFileUnreadable;
  }
}

std::string_view saving(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return kFolderNotAllowed;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kNoRoom;
    case ENOENT:
    case ENOTDIR:
      return kFolderMissing;
    case EISDIR:
      return kFolderInTheWay;
    case ENAMETOOLONG:
      return kSavePathTooLong;
    case ELOOP:
      return kFolderLinkLoop;
    default:
      return kNotSaved;
  }
}

}  // namespace ferrowhistle::file_sentences
