/*
 * Reads the first worksheet of an .xlsx archive and hands its rows to a sink one at a time. The
 * workbook part leads through its relationships to the sheet's path, the shared strings are
 * gathered into one list, and then a single pass over the sheet's XML builds the cells. Cells that
 * use a shared string view that list, which lives as long as the walk, so a receiver that keeps
 * rows has to copy them. Limits on part size, columns and total text bound the memory a small
 * archive can demand.
 */
#include "services/vocab_import/workbook_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "services/vocab_import/xml_reader.h"
#include "services/vocab_import/zip_reader.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::vocab_import {
namespace {

using XmlKind = XmlEvent::Kind;

// One byte over the largest part read, so that a larger one shows.
constexpr std::uint64_t kPartReadLimit = kZipEntryLimit + 1;
// Rows are filled up to their last cell, so without this a lone cell at XFD1 (column 16383 from 0)
// would make a row of 16384 cells.
constexpr std::uint64_t kMaxColumns = 1000;
// The text of all cells together, shared strings counted at every use: a few kilobytes of
// archive can name one long shared string in every cell of every row.
constexpr std::uint64_t kMaxSheetTextBytes = 2 * kZipEntryLimit;

// An optional "+" and decimal digits that fit in 64 bits.
std::optional<std::uint64_t> read_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!text::is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently: value * 10 +
    // digit fits exactly when this is false.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The column of a cell reference such as "AA7" (26); none without leading letters or on overflow.
std::optional<std::uint64_t> reference_column(std::string_view reference) {
  std::uint64_t number = 0;
  std::size_t letters = 0;
  for (; letters < reference.size() && text::is_ascii_letter(reference[letters]); ++letters) {
    // Letters count from 1 to 26 with no zero, and setting bit 0x20 lowers the case. "AA" gives 1,
    // then 1 * 26 + 1 = 27, and the 1 taken off at the end makes it column 26.
    const auto digit = static_cast<std::uint64_t>((reference[letters] | 0x20) - 'a' + 1);
    if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 26) return std::nullopt;
    number = number * 26 + digit;
  }
  if (letters == 0) return std::nullopt;
  return number - 1;
}

// The entry read for the workbook reader: none when it cannot be read, an error when too large.
std::expected<std::optional<std::string>, WordListError> read_part(std::string_view archive, std::string_view name) {
  // The two outcomes stay apart for the caller: an empty optional may be harmless, as with shared
  // strings, while the error ends the import.
  auto bytes = read_zip_entry(archive, name, kPartReadLimit);
  if (!bytes) return std::nullopt;
  if (bytes->size() > kZipEntryLimit) return std::unexpected(WordListError::WorksheetTooLarge);
  return utf8::decode_lossy(*bytes);
}

// The first sheet is the first "sheet" element in the workbook, whose file need not be sheet1.xml;
// its id is looked up in the relationships. Whenever a link in that chain is missing, the usual
// path is tried, and a wrong guess shows later as an unreadable worksheet.
std::string worksheet_path(std::string_view archive, std::string_view workbook) {
  constexpr std::string_view kFallback = "xl/worksheets/sheet1.xml";
  std::optional<std::string> id;
  XmlCursor cursor{workbook};
  for (XmlEvent event = next_xml_event(cursor); event.kind != XmlKind::EndOfInput; event = next_xml_event(cursor)) {
    if (event.kind == XmlKind::StartTag && event.name == "sheet") {
      id = xml_attribute(event.attributes, "id");
      break;
    }
  }
  if (!id) return std::string(kFallback);
  const std::optional<std::string> relationships = read_zip_entry_text(archive, "xl/_rels/workbook.xml.rels");
  if (!relationships) return std::string(kFallback);
  cursor = XmlCursor{*relationships};
  for (XmlEvent event = next_xml_event(cursor); event.kind != XmlKind::EndOfInput; event = next_xml_event(cursor)) {
    if (event.kind != XmlKind::StartTag || event.name != "Relationship") continue;
    // id holds a value here, so a relationship without an Id compares unequal and is passed over.
    if (xml_attribute(event.attributes, "Id") != id) continue;
    if (auto target = xml_attribute(event.attributes, "Target")) return resolve_workbook_target(*target);
  }
  return std::string(kFallback);
}

// All strings in one buffer: a part of many tiny strings then costs four bytes per string.
class SharedStrings {
 public:
  void push_back(std::string_view text) {
    all_ += text;
    // Stores where each string ends; its start is the end of the one before. Pushing "ab", "" and
    // "cde" gives ends 2, 2 and 5, so index 2 is the 3 bytes from 2.
    ends_.push_back(static_cast<std::uint32_t>(all_.size()));
  }
  void emplace_back() { push_back({}); }
  std::size_t size() const { return ends_.size(); }
  // The index is not checked, so callers compare it with size() first. The view holds until the
  // next push_back or the end of the list.
  std::string_view operator[](std::size_t index) const {
    const std::uint32_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(all_).substr(start, ends_[index] - start);
  }

 private:
  std::string all_;  // never longer than the part it came from (at most 64 MiB)
  std::vector<std::uint32_t> ends_;
};

// Each string is the concatenation of its "t" texts, phonetic runs left out.
SharedStrings collect_shared_strings(std::string_view xml) {
  SharedStrings strings;
  std::optional<std::string> building;
  bool inside_text = false;
  bool inside_phonetic = false;
  XmlCursor cursor{xml};
  for (XmlEvent event = next_xml_event(cursor); event.kind != XmlKind::EndOfInput; event = next_xml_event(cursor)) {
    switch (event.kind) {
      case XmlKind::StartTag:
        if (event.name == "si") {
          if (event.self_closing) {
            // An empty string still takes a place: cells name strings by position, and skipping
            // one would shift those after it.
            strings.emplace_back();
          } else {
            building.emplace();
          }
        } else if (event.name == "t" && !event.self_closing) {
          inside_text = true;
        } else if (event.name == "rPh") {
          inside_phonetic = true;
        }
        break;
      case XmlKind::EndTag:
        if (event.name == "t") {
          inside_text = false;
        } else if (event.name == "rPh") {
          inside_phonetic = false;
        } else if (event.name == "si") {
          strings.push_back(building ? std::string_view(*building) : std::string_view());
          building.reset();
        }
        break;
      case XmlKind::Text:
        // Appends, because formatted text is split into runs with a "t" each: runs "New" and "
        // York" make the one string "New York".
        if (building && inside_text && !inside_phonetic) *building += event.text;
        break;
      case XmlKind::EndOfInput:
        break;
    }
  }
  return strings;
}

// A cell between its start and end tags. The value gathers text over several events and is
// interpreted at the end tag, when it is complete.
struct OpenCell {
  std::optional<std::string> type;
  std::uint64_t column = 0;
  std::string value;
};

// A shared string stays a view of the list until a reader of the row copies it.
CellText cell_text(const OpenCell& cell, const SharedStrings& shared) {
  if (cell.type == "b") return text::trim_white_space(cell.value) == "1" ? "TRUE" : "FALSE";
  if (cell.type == "s") {
    const std::optional<std::uint64_t> index = read_decimal(text::trim_white_space(cell.value));
    // An index that is not a number or lies past the list gives an empty cell and does not fail
    // the sheet.
    return index && *index < shared.size() ? CellText::shared(shared[*index]) : CellText();
  }
  // Other types, and cells with no type, keep the text as stored, so a number comes without its
  // display format.
  return cell.value;
}

std::expected<void, WordListError> walk_rows(std::string_view xml, const SharedStrings& shared,
                                             const CellRowSink& sink) {
  std::uint64_t row_number = 0;
  std::optional<CellRow> row;
  std::optional<OpenCell> cell;
  bool in_value = false;
  std::uint64_t text_bytes = 0;
  XmlCursor cursor{xml};
  for (XmlEvent event = next_xml_event(cursor); event.kind != XmlKind::EndOfInput; event = next_xml_event(cursor)) {
    if (event.kind == XmlKind::StartTag) {
      if (event.name == "row") {
        const std::optional<std::string> r = xml_attribute(event.attributes, "r");
        const std::optional<std::uint64_t> number = r ? read_decimal(*r) : std::nullopt;
        // A row without a usable number follows the one before: after row 5 comes 6. An empty row
        // element moves the number on too, though it sends nothing to the sink.
        row_number = number.value_or(row_number + 1);
        if (!event.self_closing) row = CellRow{row_number, {}};
      } else if (event.name == "c") {
        if (event.self_closing) continue;
        const std::optional<std::string> reference = xml_attribute(event.attributes, "r");
        std::optional<std::uint64_t> column = reference ? reference_column(*reference) : std::nullopt;
        // Without a usable reference the cell goes after the last one placed: when C1 has been
        // stored, the row holds 3 cells and the next column is 3.
        cell = OpenCell{xml_attribute(event.attributes, "t"), column.value_or(row ? row->cells.size() : 0), {}};
      } else if ((event.name == "v" || event.name == "t") && !event.self_closing) {
        in_value = true;
      }
    } else if (event.kind == XmlKind::EndTag) {
      if (event.name == "row") {
        if (row) sink(std::move(*row));
        row.reset();
      } else if (event.name == "v" || event.name == "t") {
        in_value = false;
      } else if (event.name == "c") {
        // Taken out before the checks, so the cell is closed even when it is then left out; text
        // that follows cannot land in it.
        std::optional<OpenCell> closed = std::move(cell);
        cell.reset();
        if (!closed || !row || closed->column >= kMaxColumns) continue;
        const auto column = static_cast<std::size_t>(closed->column);
        // Grows and never shrinks the row, with empty cells for the gaps: a row holding just C1
        // has 3 cells. This also copes with cells out of order.
        if (row->cells.size() <= column) row->cells.resize(column + 1);
        row->cells[column] = cell_text(*closed, shared);
        text_bytes += row->cells[column].view().size();
        // Earlier rows have reached the sink by then, so a caller must discard what it gathered
        // when the walk returns an error.
        if (text_bytes > kMaxSheetTextBytes) return std::unexpected(WordListError::WorksheetTooLarge);
      }
    } else if (event.kind == XmlKind::Text && in_value && cell) {
      cell->value += event.text;
    }
  }
  return {};
}

}  // namespace

std::string resolve_workbook_target(std::string_view target) {
  std::vector<std::string_view> segments;
  // A relative target starts from the "xl" folder, one with a leading slash from the archive root.
  // So "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both give
  // "xl/worksheets/sheet1.xml", and "../data.xml" gives "data.xml".
  if (!target.starts_with('/')) segments.emplace_back("xl");
  // For an empty target or one of slashes alone the search gives npos, which is not below the
  // size, so the loop does not run.
  for (std::size_t start = target.find_first_not_of('/'); start < target.size();) {
    const std::size_t slash = std::min(target.find('/', start), target.size());
    const std::string_view piece = target.substr(start, slash - start);
    if (piece == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!piece.empty() && piece != ".") {
      segments.push_back(piece);
    }
    start = slash + 1;
  }
  std::string path;
  for (const std::string_view segment : segments) {
    if (!path.empty()) path += '/';
    path += segment;
  }
  return path;
}

std::expected<void, WordListError> for_each_xlsx_first_sheet_row(std::string_view archive, const CellRowSink& sink) {
  const std::optional<std::string> workbook = read_zip_entry_text(archive, "xl/workbook.xml");
  if (!workbook) return std::unexpected(WordListError::OtherZip);
  auto sheet = read_part(archive, worksheet_path(archive, *workbook));
  if (!sheet) return std::unexpected(sheet.error());
  if (!*sheet) return std::unexpected(WordListError::WorksheetUnreadable);
  auto shared_xml = read_part(archive, "xl/sharedStrings.xml");
  if (!shared_xml) return std::unexpected(shared_xml.error());
  // A workbook may have no shared strings part; the list is then empty and a cell that refers to
  // it comes out empty.
  const SharedStrings shared = *shared_xml ? collect_shared_strings(**shared_xml) : SharedStrings{};
  // The strings have been copied into the list, so the XML can be freed before the rows are
  // walked.
  shared_xml->reset();
  return walk_rows(**sheet, shared, sink);
}

std::expected<std::vector<CellRow>, WordListError> read_xlsx_first_sheet(std::string_view archive) {
  std::vector<CellRow> rows;
  auto walked = for_each_xlsx_first_sheet_row(archive, [&](CellRow&& row) {
    // The shared strings are gone once the walk returns, so views into them must become copies
    // before the row is kept.
    for (CellText& cell : row.cells) cell = cell.owned();
    rows.push_back(std::move(row));
  });
  if (!walked) return std::unexpected(walked.error());
  return rows;
}

}  // namespace ferrowhistle::vocab_import
