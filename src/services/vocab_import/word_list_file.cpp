/*
 * Takes a word list from a path or from raw bytes to a ParsedWordList, or to one WordListError for
 * the whole file. Signatures at the start of the bytes refuse known foreign formats or send a
 * workbook to the Excel rows, and anything else is decoded to text. The text then picks its parser
 * by its first characters and its delimiters, with the extension as a hint for tables. The checks
 * run from certain signs to guesses, so their order decides the result.
 */
#include "services/vocab_import/word_list_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/log.h"
#include "services/vocab_import/delimited_rows.h"
#include "services/vocab_import/delimited_text.h"
#include "services/vocab_import/line_parsers.h"
#include "services/vocab_import/markup_parsers.h"
#include "services/vocab_import/word_list_text.h"
#include "services/vocab_import/workbook_reader.h"
#include "services/vocab_import/zip_reader.h"
#include "util/regular_file.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"

namespace ferrowhistle::vocab_import {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::vocab_import"};

// The kind of a failed open, so that its sentence names the cause.
WordListError unopened(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return WordListError::Missing;
    case EACCES:
    case EPERM:
      return WordListError::NotAllowed;
    case ENAMETOOLONG:
      return WordListError::PathTooLong;
    case ELOOP:
      return WordListError::LinkLoop;
    default:
      return WordListError::CannotOpen;
  }
}

std::optional<WordListError> refused_kind(std::string_view bytes) {
  if (bytes.starts_with("%PDF")) return WordListError::Pdf;
  if (bytes.starts_with("\xD0\xCF\x11\xE0")) return WordListError::OldOffice;
  if (bytes.starts_with("{\\rtf")) return WordListError::RichText;
  return std::nullopt;
}

std::expected<ParsedWordList, WordListError> read_workbook(std::string_view archive,
                                                           const std::vector<std::string>& categories) {
  DelimitedRowReader reader(WordListFormat::Excel, categories);
  // Rows stream straight into the reader; if the walk fails midway, the rows added so far are
  // dropped and the caller gets the error alone.
  auto walked = for_each_xlsx_first_sheet_row(archive, [&](CellRow&& row) { reader.add(row); });
  if (!walked) return std::unexpected(walked.error());
  ParsedWordList parsed = std::move(reader).finish();
  parsed.notes.emplace_back("Only the first worksheet is read.");
  return parsed;
}

ParsedWordList read_delimited(std::string_view text, char delimiter, WordListFormat format,
                              const std::vector<std::string>& categories) {
  DelimitedRowReader reader(format, categories);
  for_each_csv_record(text, delimiter, [&](CellRow&& record) { reader.add(record); });
  return std::move(reader).finish();
}

// The parser for decoded text, chosen on the text without its leading white space and U+FEFF.
std::expected<ParsedWordList, WordListError> parse_text(std::string_view text, std::string_view extension,
                                                        const std::vector<std::string>& categories) {
  // This view chooses the parser, and the XML and JSON parsers get it too, but the plain and
  // delimited parsers get the full text, with its leading blank lines still there.
  const std::string_view sniffing = text::trim_white_space_and_bom_start(text);
  if (sniffing.starts_with('<')) {
    if (sniffing.find("<WordExport") == std::string_view::npos) return std::unexpected(WordListError::NotDragonXml);
    return parse_dragon_xml(sniffing);
  }
  if (sniffing.starts_with('[')) return parse_dictionary_export_json(sniffing, categories);
  if (sniffing.starts_with('{')) {
    // The marker may stand anywhere in the text. An object without it is refused as well, because
    // a dictionary export is accepted only as an array.
    if (sniffing.find("ferrowhistle-pack") != std::string_view::npos) {
      return std::unexpected(WordListError::TeamPack);
    }
    return std::unexpected(WordListError::NotDictionaryExport);
  }

  const std::string_view first_line = first_content_line(sniffing);
  // Tested before the delimiters, so commas or tabs in such a list cannot turn it into a table.
  if (text::ascii_istarts_with(first_line, "@version")) return parse_plain_word_list(text);
  const std::optional<char> suggested = guess_header_delimiter(first_line);
  const std::optional<char> header_delimiter = confirm_header_delimiter(suggested, sniffing);
  if (extension == "csv" || extension == "tsv" || header_delimiter) {
    // A confirmed header wins, then detection over the text, then the extension: where both find
    // nothing, a .tsv file is split at tabs and a .csv file at commas.
    std::optional<char> delimiter = header_delimiter;
    if (!delimiter) delimiter = detect_delimiter(sniffing);
    if (!delimiter) delimiter = extension == "tsv" ? '\t' : ',';
    // Follows the delimiter, not the name: a .csv file split at tabs is reported as TabText.
    const WordListFormat format = *delimiter == '\t' ? WordListFormat::TabText : WordListFormat::Csv;
    return read_delimited(text, *delimiter, format, categories);
  }
  // With no confirmed header and no table extension, a single tab anywhere is enough to read the
  // text as a table.
  if (text.find('\t') != std::string_view::npos) return read_delimited(text, '\t', WordListFormat::TabText, categories);
  if (const std::optional<char> delimiter = detect_headerless_delimiter(sniffing)) {
    return read_delimited(text, *delimiter, WordListFormat::Csv, categories);
  }
  return parse_plain_word_list(text);
}

}  // namespace

std::string word_list_extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // For "/a/Terms.CSV" the dot is at 5 and the result is "csv"; ".csv" has it at 0 and gives
  // nothing. The name ".." needs its own test, as its last dot is at 1.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
  return text::ascii_lowercase(name.substr(dot + 1));
}

std::expected<ParsedWordList, WordListError> parse_word_list_bytes(std::string_view bytes, std::string_view extension,
                                                                   const std::vector<std::string>& categories) {
  // Holds for zero bytes as well, since all_of is true on an empty range.
  if (std::all_of(bytes.begin(), bytes.end(), text::is_ascii_white_space)) return std::unexpected(WordListError::Empty);
  if (const auto refused = refused_kind(bytes)) return std::unexpected(*refused);
  if (bytes.starts_with("PK\x03\x04")) {
    // The presence of an entry tells the kinds of zip apart and its contents are not used here, so
    // a limit of 1 is enough for the Word entry. The workbook is tried first, so an archive with
    // both entries is read as a workbook.
    if (read_zip_entry(bytes, "xl/workbook.xml", kZipEntryLimit)) return read_workbook(bytes, categories);
    if (read_zip_entry(bytes, "word/document.xml", 1)) return std::unexpected(WordListError::WordDocument);
    return std::unexpected(WordListError::OtherZip);
  }
  // May be a view into bytes, so bytes must stay alive until the parser is done.
  const DecodedText decoded = decode_word_list_bytes(bytes);
  if (!looks_like_text(decoded.text())) return std::unexpected(WordListError::NotText);
  auto parsed = parse_text(decoded.text(), extension, categories);
  // finish_word_list fills in UTF-8, as it knows nothing of the source bytes; the encoding found
  // by the decoder replaces that here.
  if (parsed) parsed->encoding = decoded.encoding;
  return parsed;
}

std::expected<ParsedWordList, WordListError> read_word_list_file(const std::string& path,
                                                                 const std::vector<std::string>& categories) {
  // Opened without waiting: a pipe under the name is no file and must not hold the preview.
  auto file = regular_file::open_regular_file(path);
  if (!file) {
    const auto& failure = file.error();
    if (failure.refusal == regular_file::OpenRefusal::NotRegular) return std::unexpected(WordListError::NotAFile);
    kLog.warn("The word list could not be opened: {}", failure.text());
    return std::unexpected(unopened(failure.error));
  }
  if (file->size() > kMaxWordListBytes) return std::unexpected(WordListError::TooLarge);
  // One byte over the limit shows a file that grew after its size was looked up.
  auto read = regular_file::read_up_to(*file, kMaxWordListBytes);
  if (!read) {
    kLog.warn("The word list could not be read: {}", std::strerror(read.error()));
    return std::unexpected(WordListError::CannotRead);
  }
  const std::string& bytes = *read;
  if (std::all_of(bytes.begin(), bytes.end(), text::is_ascii_white_space)) return std::unexpected(WordListError::Empty);
  if (bytes.size() > kMaxWordListBytes) return std::unexpected(WordListError::TooLarge);
  return parse_word_list_bytes(bytes, word_list_extension(path), categories);
}

}  // namespace ferrowhistle::vocab_import
