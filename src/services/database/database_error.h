#pragma once
// The error of the whole storage layer. Commands put their own sentence around display().
#include <string>
#include <string_view>

namespace ferrowhistle::database {

// What a command answers when no connection has been stored yet.
inline constexpr std::string_view kNotInitialized = "Database not initialized";

enum class DatabaseErrorKind {
  Connection,  // opening and configuring the connection
  Query,       // a statement or a row that could not be read
  NotFound,    // a missing record
};

struct DatabaseError {
  DatabaseErrorKind kind;
  std::string detail;
  // SQLite's extended result code when the failure is SQLite's, else 0: what callers decide by,
  // never the detail's words.
  int sqlite_code = 0;

  static DatabaseError connection(std::string detail) { return {DatabaseErrorKind::Connection, std::move(detail)}; }
  static DatabaseError query(std::string detail) { return {DatabaseErrorKind::Query, std::move(detail)}; }
  static DatabaseError not_found(std::string detail) { return {DatabaseErrorKind::NotFound, std::move(detail)}; }

  // "Database connection error: {}", "Query error: {}" or "Record not found: {}".
  std::string display() const;

  friend bool operator==(const DatabaseError&, const DatabaseError&) = default;
};

}  // namespace ferrowhistle::database
