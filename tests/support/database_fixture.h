#pragma once
// Shared pieces of the store tests: a temporary folder, a freshly opened database file in it,
// and a capture of log records.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/database/database.h"
#include "services/storage/open_database.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::database::testing {

using ferrowhistle::test::TempFolder;

using LoggedLine = ferrowhistle::testing::LogLine;
using LogCapture = ferrowhistle::testing::LogCapture;

inline std::unique_ptr<Database> open_fresh(const std::filesystem::path& file) {
  auto db = storage::open_database(file);
  if (!db) throw std::runtime_error(db.error().display());
  return std::move(*db);
}

inline void exec(Database& db, const std::string& sql) {
  auto done = db.execute(sql);
  ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().display();
}

inline std::int64_t scalar(Database& db, const std::string& sql) {
  auto value = query_int64(db, sql);
  if (!value) throw std::runtime_error(sql + ": " + value.error().display());
  return *value;
}

inline std::vector<std::string> texts(Database& db, const std::string& sql) {
  std::vector<std::string> values;
  auto statement = db.prepare(sql);
  if (!statement) throw std::runtime_error(sql + ": " + statement.error().display());
  // A failed step ends the query with its error rather than reading a row that is not there.
  for (;;) {
    auto row = statement->step();
    if (!row) throw std::runtime_error(sql + ": " + row.error().display());
    if (!*row) return values;
    values.push_back(*statement->text(0));
  }
}

inline std::vector<std::string> column_names(Database& db, const std::string& table) {
  return texts(db, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
}

// The schema and every row of every table as text, for before/after comparisons.
inline std::string dump_file(Database& db) {
  std::string out;
  for (const auto& sql :
       texts(db, "SELECT type || ' ' || name || ': ' || COALESCE(sql, '') FROM sqlite_master ORDER BY type, name")) {
    out += sql + "\n";
  }
  for (const auto& table :
       texts(db,
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
             "AND name NOT LIKE 'transcriptions_fts%' AND name NOT LIKE 'transcriptions_substring%' "
             "AND name NOT LIKE 'transcriptions_short%' ORDER BY name")) {
    std::string select = "SELECT 'row'";
    for (const auto& column : column_names(db, table)) select += " || '|' || quote(" + column + ")";
    for (const auto& row : texts(db, select + " FROM " + table + " ORDER BY rowid")) out += table + " " + row + "\n";
  }
  return out;
}

}  // namespace ferrowhistle::database::testing
