#pragma once
// Why a word-list file as a whole cannot be read. Problems inside the file never end up here:
// those lines are skipped and counted.
#include <cstdint>
#include <string>

namespace ferrowhistle::vocab_import {

inline constexpr std::uint64_t kMaxWordListBytes = 200ull * 1024 * 1024;

enum class WordListError {
  Missing,
  NotAllowed,
  PathTooLong,
  LinkLoop,
  CannotOpen,
  NotAFile,
  TooLarge,
  CannotRead,
  Empty,
  Pdf,
  OldOffice,
  RichText,
  WordDocument,
  OtherZip,
  NotText,
  TeamPack,
  NotDictionaryExport,
  NotDragonXml,         // "<" first, no "<WordExport" anywhere
  NoWordExportElement,  // "<WordExport" in the text, but no such element
  WorksheetUnreadable,
  WorksheetTooLarge,
};

// The sentence for the user.
std::string display(WordListError error);

}  // namespace ferrowhistle::vocab_import
