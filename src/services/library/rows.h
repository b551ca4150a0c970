#pragma once
// Stepping a prepared statement to the end and reading every row; the first failure fails all.
#include <type_traits>
#include <vector>

#include "services/database/database.h"

namespace ferrowhistle::library {

template <class Reader>
auto collect_rows(database::Statement& statement, Reader read_row)
    -> database::Result<std::vector<typename std::invoke_result_t<Reader, const database::Statement&>::value_type>> {
  using Row = typename std::invoke_result_t<Reader, const database::Statement&>::value_type;
  std::vector<Row> rows;
  while (true) {
    auto stepped = statement.step();
    if (!stepped) return std::unexpected(stepped.error());
    if (!*stepped) return rows;
    auto row = read_row(statement);
    if (!row) return std::unexpected(row.error());
    rows.push_back(std::move(*row));
  }
}

}  // namespace ferrowhistle::library
