#pragma once
// The rows a word-list file yields, and the operations every parser builds them with: each term
// is cleaned, the row limits hold, alternatives are de-duplicated and capped, lines that cannot
// become rows are skipped with a reason (never fatal), and repeated rows are marked.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::vocab_import {

inline constexpr std::size_t kMaxImportRows = 50'000;
inline constexpr std::size_t kMaxTermChars = 120;
inline constexpr std::size_t kMaxAlternatives = 20;
inline constexpr std::size_t kMaxListedSkips = 300;
inline constexpr std::size_t kSkipPreviewChars = 80;

enum class WordListFormat : std::uint8_t {
  FerrowhistleExport = 0,
  WordList = 1,
  DragonList = 2,
  DragonXml = 3,
  Csv = 4,
  TabText = 5,
  Excel = 6,
};
// The id the preview reports ("csv") and the label it shows ("Spreadsheet (CSV)").
std::string_view format_id(WordListFormat format);
std::string_view format_label(WordListFormat format);

enum class SkipReason {
  NoTerm,
  NotText,
  TooLong,
  OverRowLimit,
  BadSetName,
  EntryHasNoTerm,
  NoWrittenFormBeforeBackslash,
  NoTermBeforeEquals,
  NoWrittenForm,
  NoTermInTermColumn,
};
std::string_view display(SkipReason reason);

inline constexpr std::string_view kEncodingUtf8 = "UTF-8";
inline constexpr std::string_view kEncodingUtf16 = "UTF-16";
inline constexpr std::string_view kEncodingWindowsLatin = "Windows Latin";

struct ImportRow {
  std::string term;
  std::vector<std::string> alternatives;
  std::optional<std::string> category;
  std::optional<std::string> vocab_set;
  std::uint64_t line = 0;
  bool duplicate = false;
  std::optional<bool> use_in_prompt;  // only the program's own export gives it

  friend bool operator==(const ImportRow&, const ImportRow&) = default;
};

struct SkippedLine {
  std::uint64_t line = 0;
  std::string text;  // a preview: control characters left out, at most 80 characters, then "..."
  SkipReason reason = SkipReason::NoTerm;

  friend bool operator==(const SkippedLine&, const SkippedLine&) = default;
};

struct ParsedWordList {
  std::vector<ImportRow> rows;
  std::vector<SkippedLine> skipped;  // the first 300
  std::vector<std::string> notes;
  std::string encoding{kEncodingUtf8};
  std::uint64_t skipped_total = 0;
  std::uint64_t alternatives_capped = 0;
  WordListFormat format = WordListFormat::WordList;
};

// The parse state a parser owns while it works.
struct RowCollector {
  std::vector<ImportRow> rows;
  std::vector<SkippedLine> skipped;
  std::uint64_t skipped_total = 0;
  std::uint64_t alternatives_capped = 0;
  std::uint64_t unknown_categories = 0;
};

// Zero-width characters removed, white-space runs collapsed to one space and trimmed; refused when
// nothing is left, when a control character or U+FFFD remains, or beyond 120 characters.
std::expected<std::string, SkipReason> clean_import_text(std::string_view text);

// Appends one row, or records one skipped line (the term as its text). Never fails.
void add_import_row(RowCollector& collector, std::uint64_t line, std::string_view term,
                    const std::vector<std::string>& alternatives, std::optional<std::string> category = std::nullopt,
                    std::optional<std::string_view> vocab_set = std::nullopt,
                    std::optional<bool> use_in_prompt = std::nullopt);

void add_skipped_line(RowCollector& collector, std::uint64_t line, std::string_view text, SkipReason reason);

// Marks repeated rows (same lower-cased term, category key and set) and merges their alternatives
// into the first; the parser's notes come first, then the note on unknown categories.
ParsedWordList finish_word_list(RowCollector&& collector, WordListFormat format, std::vector<std::string> notes);

}  // namespace ferrowhistle::vocab_import
