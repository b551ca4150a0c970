#pragma once
// Records of a delimited file or a worksheet turned into rows: a header row (recognised by its
// column names) chooses the columns, otherwise they are term, alternatives, category and set.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "services/vocab_import/cell_row.h"
#include "services/vocab_import/word_list_rows.h"

namespace ferrowhistle::vocab_import {

// Takes the records one at a time, so that a large file never sits in memory as records.
class DelimitedRowReader {
 public:
  // categories: the edition's categories, the only ones a row may take.
  DelimitedRowReader(WordListFormat format, std::vector<std::string> categories);
  void add(const CellRow& record);
  ParsedWordList finish() &&;

 private:
  struct Columns {
    std::size_t term = 0;
    std::optional<std::size_t> alternatives;
    std::optional<std::size_t> category;
    std::optional<std::size_t> set;
  };
  void add_data(const CellRow& record);

  WordListFormat format_;
  std::vector<std::string> categories_;
  RowCollector collector_;
  std::optional<Columns> columns_;
  bool header_ = false;
};

// format is csv, tab_text or excel.
ParsedWordList parse_delimited_rows(const std::vector<CellRow>& records, WordListFormat format,
                                    const std::vector<std::string>& categories);

}  // namespace ferrowhistle::vocab_import
