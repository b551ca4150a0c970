#include "services/file_import/file_import_error.h"

namespace ferrowhistle::file_import {

std::string FileImportError::display() const {
  switch (kind) {
    case FileImportErrorKind::Unsupported:
      return text;
    case FileImportErrorKind::FileRead:
      return "File read error: " + text;
    case FileImportErrorKind::Conversion:
      return "Conversion error: " + text;
    case FileImportErrorKind::NotFound:
      return "File not found: " + text;
  }
  return text;
}

}  // namespace ferrowhistle::file_import
