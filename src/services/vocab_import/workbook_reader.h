#pragma once
// The first worksheet of an .xlsx workbook as rows of cell texts. Numbers arrive as written in the
// sheet (no number formats, so dates are serial numbers), formulas give their cached value, and
// empty cells between filled ones are empty texts.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/vocab_import/cell_row.h"
#include "services/vocab_import/word_list_error.h"

namespace ferrowhistle::vocab_import {

// Rows in sheet order, each with its row number as line; at most 1,000 columns per row.
std::expected<std::vector<CellRow>, WordListError> read_xlsx_first_sheet(std::string_view archive);

// The same rows handed over one at a time, so that a sheet of many wide rows never sits in memory
// as a whole. Shared-string cells are views that live only until the sink returns. The text of all
// cells together is bounded (shared strings counted at each use): past it the sheet is too large,
// an error that may come after some rows were handed over.
using CellRowSink = std::function<void(CellRow&&)>;
std::expected<void, WordListError> for_each_xlsx_first_sheet_row(std::string_view archive, const CellRowSink& sink);

// A relationship target as a path inside the archive: relative targets start from "xl", "/"
// starts from the root, "." and ".." are resolved.
std::string resolve_workbook_target(std::string_view target);

}  // namespace ferrowhistle::vocab_import
