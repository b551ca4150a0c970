#pragma once
// Why an audio file could not be turned into samples: display() for the log, sentence() for the
// user.
#include <string>

namespace ferrowhistle::file_import {

enum class FileImportErrorKind {
  Unsupported,  // refused by its type before reading; the text is the user's sentence
  Unopened,     // cannot be opened; the text is the user's sentence
  FileRead,     // the WAV reader rejects it
  Conversion,   // the general decoders cannot turn it into samples
  NotFound,     // its metadata cannot be read; the text names the path (text::named_briefly)
  TooLong,      // its sound lasts longer than an import holds (import_bounds.h)
};

struct FileImportError {
  FileImportErrorKind kind;
  std::string text;

  std::string display() const;
  // One sentence that says what to do.
  std::string sentence() const;
  bool operator==(const FileImportError&) const = default;
};

}  // namespace ferrowhistle::file_import
