#pragma once
// Why an audio file could not be turned into samples. The display text is what the user sees
// behind "Failed to import file: ".
#include <string>

namespace ferrowhistle::file_import {

enum class FileImportErrorKind {
  Unsupported,  // refused by its type before reading
  FileRead,     // cannot be opened, or the WAV reader rejects it
  Conversion,   // the general decoders cannot turn it into samples
  NotFound,     // its metadata cannot be read; the text names the path (text::named_briefly)
};

struct FileImportError {
  FileImportErrorKind kind;
  std::string text;

  std::string display() const;
  bool operator==(const FileImportError&) const = default;
};

}  // namespace ferrowhistle::file_import
