#pragma once
// The one SQLite connection of the process and its prepared statements. The connection is opened
// without SQLite's own mutex: every user holds the lock of AppState's db field for its whole run.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/database_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ferrowhistle::database {

template <class T>
using Result = std::expected<T, DatabaseError>;
using Status = std::expected<void, DatabaseError>;

enum class ColumnType { Integer, Real, Text, Blob, Null };

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1 (?1, ?2, ...).
  Status bind_text(int index, std::string_view text);
  Status bind_int64(int index, std::int64_t value);
  Status bind_real(int index, double value);
  Status bind_null(int index);

  // True when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps until done, ignoring any rows.
  Status run();
  // Makes the statement ready to run again; bindings stay.
  void reset();

  ColumnType column_type(int index) const;
  std::string column_name(int index) const;

  // Column readers. Each fails (Query) on a value of another storage class: text needs TEXT holding
  // valid UTF-8, the integers need INTEGER within their range, real takes REAL or INTEGER.
  Result<std::string> text(int index) const;
  Result<std::int32_t> int32(int index) const;
  Result<std::int64_t> int64(int index) const;
  Result<double> real(int index) const;

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  DatabaseError column_error(int index, std::string_view expected) const;

  sqlite3* db_;
  sqlite3_stmt* statement_;
};

class Database {
 public:
  // Opens (creating when missing) read-write with URI names allowed and without SQLite's mutex,
  // turns extended result codes on and sets the 5000 ms busy timeout. Nothing else.
  static Result<std::unique_ptr<Database>> open(const std::filesystem::path& path);
  // Virtual so that whoever holds the slot in AppState destroys it without linking the store.
  virtual ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one or more statements in order; stops at the first failure (what ran before stays).
  Status execute(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  // False while a transaction is open.
  bool autocommit() const;
  // The last failure on this connection as an error of that kind, with SQLite's result code.
  DatabaseError last_failure(DatabaseErrorKind kind) const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

// The failure is SQLite's "busy" or "locked" (by its result code): another connection holds the
// file.
bool is_busy(const DatabaseError& error);
// The failure is SQLite's "full": the disk (or the file's page limit) has no room for the write.
bool is_full(const DatabaseError& error);

// Reads the one value of a statement that yields a single integer row.
Result<std::int64_t> query_int64(Database& db, std::string_view sql);

// Runs a bound statement to its end and reads the text of its first column from every row.
Result<std::vector<std::string>> read_text_column(Statement& statement);

}  // namespace ferrowhistle::database
