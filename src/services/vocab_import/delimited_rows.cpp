/*
 * Turns table records into import rows, one record at a time. The first record that is not blank
 * fixes the columns for the whole run, either as a header or as data in the default order, and
 * later ones go straight to add_data. From there each record goes to the collector, as an import
 * row or as a skipped line. finish moves the collector into the word list, so it comes last and
 * once.
 */
#include "services/vocab_import/delimited_rows.h"

#include <algorithm>

#include "services/vocab_import/delimited_text.h"
#include "services/vocab_import/import_categories.h"
#include "services/vocab_import/line_parsers.h"
#include "util/trim.h"

namespace ferrowhistle::vocab_import {
namespace {

// The trimmed cell at the column, when the file has that column and the record that cell.
std::optional<std::string_view> cell_at(const CellRow& record, std::optional<std::size_t> column) {
  // Short records are expected: with columns 0 to 3 and only two cells, category and set come back
  // as none.
  if (!column || *column >= record.cells.size()) return std::nullopt;
  return text::trim_white_space(record.cells[*column]);
}

// Of two columns with the same role the leftmost counts: the header word, term, type gives Term at
// 0 and Category at 2.
std::optional<std::size_t> first_with_role(const std::vector<HeaderRole>& roles, HeaderRole role) {
  const auto found = std::find(roles.begin(), roles.end(), role);
  if (found == roles.end()) return std::nullopt;
  return static_cast<std::size_t>(found - roles.begin());
}

// The cells joined with single spaces, only as far as a skipped line's preview can show: a row of
// many long cells is never copied whole.
std::string joined_cells(const CellRow& record) {
  // A UTF-8 character takes at most four bytes. Were the preview 10 characters, kEnough would be
  // 44 and one cell would give at most 48 bytes, so a character cut in two lies beyond the
  // preview.
  constexpr std::size_t kEnough = (kSkipPreviewChars + 1) * 4;
  std::string joined;
  for (std::size_t i = 0; i < record.cells.size() && joined.size() <= kEnough; ++i) {
    if (i > 0) joined += ' ';
    joined += record.cells[i].view().substr(0, kEnough + 4);
  }
  return joined;
}

// The cell's alternatives, each copied only once cleaned: add_import_row drops those that do not
// clean anyway, and a huge cell is not held twice.
std::vector<std::string> clean_alternatives(std::string_view cell) {
  std::vector<std::string> kept;
  for_each_alternative(cell, [&](std::string_view piece) {
    if (auto clean = clean_import_text(piece)) kept.push_back(std::move(*clean));
  });
  return kept;
}

}  // namespace

DelimitedRowReader::DelimitedRowReader(WordListFormat format, std::vector<std::string> categories)
    : format_(format), categories_(std::move(categories)) {}

void DelimitedRowReader::add(const CellRow& record) {
  // A blank record, or one without cells, must not settle the columns, so it is dropped before the
  // header test.
  if (std::all_of(record.cells.begin(), record.cells.end(), [](const CellText& cell) { return text::is_blank(cell); }))
    return;
  if (columns_) return add_data(record);
  if (const auto roles = classify_header_name(record.cells)) {
    header_ = true;
    // classify_header_name answers only when Term is among the roles, so the first lookup can be
    // dereferenced; the other three may be none.
    columns_ = Columns{*first_with_role(*roles, HeaderRole::Term), first_with_role(*roles, HeaderRole::Alternatives),
                       first_with_role(*roles, HeaderRole::Category), first_with_role(*roles, HeaderRole::Set)};
    return;
  }
  columns_ = Columns{0, 1, 2, 3};
  add_data(record);
}

void DelimitedRowReader::add_data(const CellRow& record) {
  const std::optional<std::string_view> term = cell_at(record, columns_->term);
  if (!term || term->empty()) {
    return add_skipped_line(collector_, record.line, joined_cells(record), SkipReason::NoTermInTermColumn);
  }
  const std::optional<std::string_view> alternatives = cell_at(record, columns_->alternatives);
  std::optional<std::string> category;
  if (const auto cell = cell_at(record, columns_->category); cell && !cell->empty()) {
    // An unknown category is counted but does not cost the row, which goes on without one.
    category = map_import_category(*cell, categories_);
    if (!category) ++collector_.unknown_categories;
  }
  std::optional<std::string_view> set = cell_at(record, columns_->set);
  if (set && set->empty()) set.reset();
  add_import_row(collector_, record.line, *term,
                 alternatives ? clean_alternatives(*alternatives) : std::vector<std::string>{}, std::move(category),
                 set);
}

ParsedWordList DelimitedRowReader::finish() && {
  std::vector<std::string> notes;
  if (header_) notes.emplace_back("The first row was read as column names.");
  return finish_word_list(std::move(collector_), format_, std::move(notes));
}

ParsedWordList parse_delimited_rows(const std::vector<CellRow>& records, WordListFormat format,
                                    const std::vector<std::string>& categories) {
  DelimitedRowReader reader(format, categories);
  for (const CellRow& record : records) reader.add(record);
  return std::move(reader).finish();
}

}  // namespace ferrowhistle::vocab_import
