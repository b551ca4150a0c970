/*
 * Turns the reason a word-list file was refused as a whole into the text shown to the user.
 * Sentences that fit a file of any kind come from file_sentences, while those about word-list
 * formats are written here and often name a way on, such as saving as CSV or using another import.
 * The function is a plain mapping: it keeps no state and logs nothing.
 */
#include "services/vocab_import/word_list_error.h"

#include <fmt/format.h>

#include "util/file_sentences.h"

namespace ferrowhistle::vocab_import {

// The switch has no default, so a compiler that checks enum switches can point out a new
// enumerator that has no sentence yet.
std::string display(WordListError error) {
  switch (error) {
    case WordListError::Missing:
      return std::string(file_sentences::kFileMissing);
    case WordListError::NotAllowed:
      return std::string(file_sentences::kFileNotAllowed);
    case WordListError::PathTooLong:
      return std::string(file_sentences::kPathTooLong);
    case WordListError::LinkLoop:
      return std::string(file_sentences::kLinkLoop);
    case WordListError::NotAFile:
      return std::string(file_sentences::kNotAFile);
    case WordListError::TooLarge:
      // Computed from the limit, so the sentence follows a change to it: 200 * 1024 * 1024 divided
      // by 1024 * 1024 prints 200. The division drops fractions, so a limit of one and a half MB
      // would print 1.
      return fmt::format("The file is too large. Word lists can be up to {} MB.", kMaxWordListBytes / (1024 * 1024));
    // Both failures give the same sentence; the log lines in read_word_list_file tell them apart.
    case WordListError::CannotOpen:
    case WordListError::CannotRead:
      return std::string(file_sentences::kFileUnreadable);
    case WordListError::Empty:
      return "The file is empty.";
    case WordListError::Pdf:
      return "This is a PDF, not a word list. To find names and terms in a PDF, use Terms from your documents.";
    case WordListError::OldOffice:
      return "This is an older Office file (.xls or .doc). Open it in Excel or Word and save it as CSV UTF-8 or "
             "plain text first.";
    case WordListError::RichText:
      return "This is a rich text file. Save it as plain text (.txt) first.";
    case WordListError::WordDocument:
      return "This is a Word document, not a word list. Save it as plain text (.txt), or use Terms from your "
             "documents to find terms in it.";
    case WordListError::OtherZip:
      return "This is a zip file, not a word list. A Word document can be read with Terms from your documents; an "
             "Excel workbook must be an .xlsx file.";
    case WordListError::NotText:
      return "This file is not a word list Ferrowhistle can read. Choose a text, CSV, Excel, Dragon or Ferrowhistle "
             "export file.";
    case WordListError::TeamPack:
      return "This is a team pack. Import it in Team packs.";
    case WordListError::NotDictionaryExport:
      return "This JSON file is not a Ferrowhistle dictionary export.";
    case WordListError::NotDragonXml:
      return "This XML file is not a Dragon custom word export. In Dragon, use Export custom word and phrase list, "
             "or save the list as plain text.";
    case WordListError::NoWordExportElement:
      return "This XML file is not a Dragon custom word export.";
    case WordListError::WorksheetUnreadable:
      return "The first worksheet of this workbook could not be read.";
    case WordListError::WorksheetTooLarge:
      return "This worksheet is too large to read here. In Excel, save it as CSV UTF-8 and import the CSV file.";
  }
  // Reached just for a value outside the enumerators, since the cases above cover them all.
  return std::string(file_sentences::kFileUnreadable);
}

}  // namespace ferrowhistle::vocab_import
