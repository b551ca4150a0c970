#pragma once
// One record of a table: a delimited-text record or a worksheet row.
#include <cstdint>
#include <string>
#include <vector>

namespace ferrowhistle::vocab_import {

struct CellRow {
  std::uint64_t line = 0;          // the line where a record starts, or the worksheet row number
  std::vector<std::string> cells;  // by column: A is 0

  friend bool operator==(const CellRow&, const CellRow&) = default;
};

}  // namespace ferrowhistle::vocab_import
