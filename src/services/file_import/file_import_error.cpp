/*
 * Words an import failure in two ways, both chosen by its kind. One keeps the stored detail,
 * prefixed where the detail alone would not say what failed; the other drops technical detail for
 * fixed advice and passes the stored text on only where that text was already written for the
 * user.
 */
#include "services/file_import/file_import_error.h"

#include <fmt/format.h>

#include "services/file_import/import_bounds.h"
#include "util/file_sentences.h"

namespace ferrowhistle::file_import {

std::string FileImportError::display() const {
  switch (kind) {
    case FileImportErrorKind::Unsupported:
    case FileImportErrorKind::Unopened:
      return text;
    case FileImportErrorKind::FileRead:
      return "File read error: " + text;
    case FileImportErrorKind::Conversion:
      return "Conversion error: " + text;
    case FileImportErrorKind::NotFound:
      return "File not found: " + text;
    case FileImportErrorKind::TooLong:
      return text;
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn when
  // a new kind is not handled.
  return text;
}

std::string FileImportError::sentence() const {
  switch (kind) {
    case FileImportErrorKind::Unsupported:
    case FileImportErrorKind::Unopened:
      return text;
    case FileImportErrorKind::FileRead:
      return "That WAV file could not be read; save it again as a standard WAV or MP3 file, then import that.";
    case FileImportErrorKind::Conversion:
      return "That file could not be read as audio; check that it plays in another program, or save it again as WAV "
             "or MP3, then import that.";
    case FileImportErrorKind::NotFound:
      return std::string(file_sentences::kFileMissing);
    case FileImportErrorKind::TooLong:
      // The limit is formatted from the constant, so the sentence follows when the bound changes.
      return fmt::format(
          "That recording is longer than {} hours, more than one import can hold; split it into shorter files, then "
          "import each.",
          kLongestImportHours);
  }
  return text;
}

}  // namespace ferrowhistle::file_import
