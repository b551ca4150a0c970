/*
 * Wraps SQLite's C interface so that failures come back as DatabaseError values inside
 * std::expected. A Database owns the connection and hands out Statements, each owning one compiled
 * statement. A caller binds parameters, calls step() and, while it answers true, reads columns of
 * the current row; a statement that has been stepped must be reset before it is bound again.
 * Statements share their connection's single error state, so a failure is turned into a
 * DatabaseError before another call on the connection can replace it.
 */
#include "services/database/database.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "util/utf8.h"

namespace ferrowhistle::database {
namespace {

// CREATE makes a missing file but not a missing directory; that ends in SQLITE_CANTOPEN.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int kBusyTimeoutMs = 5000;

std::string_view storage_name(ColumnType type) {
  switch (type) {
    case ColumnType::Integer:
      return "INTEGER";
    case ColumnType::Real:
      return "REAL";
    case ColumnType::Text:
      return "TEXT";
    case ColumnType::Blob:
      return "BLOB";
    case ColumnType::Null:
      return "NULL";
  }
  return "?";
}

// The connection's last failure, of the kind given, with SQLite's result code.
DatabaseError sqlite_failure(sqlite3* db, DatabaseErrorKind kind) {
  // Both calls read the connection's latest error, so this has to run before any further SQLite
  // call on db.
  return {kind, sqlite3_errmsg(db), sqlite3_extended_errcode(db)};
}

}  // namespace

// The source is left with a null statement, which its destructor can finalize without effect.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this check a self-move would finalize the statement and then keep the dangling
  // pointer.
  if (this != &other) {
    sqlite3_finalize(statement_);
    db_ = other.db_;
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Status Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so text need only live for this call. The
  // explicit length keeps embedded zero bytes and needs no terminator.
  if (sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
    return std::unexpected(sqlite_failure(db_, DatabaseErrorKind::Query));
  }
  return {};
}

Status Statement::bind_int64(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
    return std::unexpected(sqlite_failure(db_, DatabaseErrorKind::Query));
  }
  return {};
}

Status Statement::bind_real(int index, double value) {
  if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) {
    return std::unexpected(sqlite_failure(db_, DatabaseErrorKind::Query));
  }
  return {};
}

Status Statement::bind_null(int index) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) {
    return std::unexpected(sqlite_failure(db_, DatabaseErrorKind::Query));
  }
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Taken before the reset, so that the error describes the failed step. The reset then ends the
  // execution and lets the statement be bound and run again.
  DatabaseError error = sqlite_failure(db_, DatabaseErrorKind::Query);
  sqlite3_reset(statement_);
  return std::unexpected(std::move(error));
}

Status Statement::run() {
  while (true) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

// The return value is dropped because sqlite3_reset repeats the error of the last step, which
// step() has already reported.
void Statement::reset() { sqlite3_reset(statement_); }

ColumnType Statement::column_type(int index) const {
  switch (sqlite3_column_type(statement_, index)) {
    case SQLITE_INTEGER:
      return ColumnType::Integer;
    case SQLITE_FLOAT:
      return ColumnType::Real;
    case SQLITE_TEXT:
      return ColumnType::Text;
    case SQLITE_BLOB:
      return ColumnType::Blob;
    default:
      return ColumnType::Null;
  }
}

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(statement_, index);
  // SQLite answers null when it runs out of memory; a std::string must not be built from that.
  return name != nullptr ? name : "";
}

DatabaseError Statement::column_error(int index, std::string_view expected) const {
  // Gives, for example, "column 2 (category) holds NULL, expected TEXT". The error carries code 0,
  // so is_busy() and is_full() answer false for it.
  return DatabaseError::query(fmt::format("column {} ({}) holds {}, expected {}", index, column_name(index),
                                          storage_name(column_type(index)), expected));
}

Result<std::string> Statement::text(int index) const {
  // The type is checked first because sqlite3_column_text would convert a number or blob to text
  // instead of failing.
  if (column_type(index) != ColumnType::Text) return std::unexpected(column_error(index, "TEXT"));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
  // Asked after sqlite3_column_text, so that the size is that of the UTF-8 form just fetched.
  // Using it keeps text after an embedded zero byte.
  const int size = sqlite3_column_bytes(statement_, index);
  std::string value(bytes != nullptr ? bytes : "", static_cast<std::size_t>(size));
  if (!utf8::is_valid(value)) {
    return std::unexpected(DatabaseError::query(
        fmt::format("column {} ({}) holds text that is not valid UTF-8", index, column_name(index))));
  }
  return value;
}

Result<std::int64_t> Statement::int64(int index) const {
  if (column_type(index) != ColumnType::Integer) return std::unexpected(column_error(index, "INTEGER"));
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_, index));
}

Result<std::int32_t> Statement::int32(int index) const {
  auto value = int64(index);
  if (!value) return std::unexpected(value.error());
  // Compared at 64 bits before narrowing: 2147483647 passes, while 2147483648 fails instead of
  // wrapping to a negative number.
  if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(DatabaseError::query(fmt::format(
        "column {} ({}) value {} is out of range for a 32-bit integer", index, column_name(index), *value)));
  }
  return static_cast<std::int32_t>(*value);
}

Result<double> Statement::real(int index) const {
  const ColumnType type = column_type(index);
  if (type == ColumnType::Real) return sqlite3_column_double(statement_, index);
  // A whole number may be stored as INTEGER, so 3 reads as 3.0. Beyond 2^53 the conversion may
  // round.
  if (type == ColumnType::Integer) return static_cast<double>(sqlite3_column_int64(statement_, index));
  return std::unexpected(column_error(index, "REAL"));
}

Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& path) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it holds the message;
    // without one, the text comes from the code alone. The message is copied before the close
    // below frees it.
    std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    // The low byte is the primary code: SQLITE_CANTOPEN_ISDIR is 526, and 526 & 0xFF is 14,
    // SQLITE_CANTOPEN.
    if ((rc & 0xFF) == SQLITE_CANTOPEN) message += ": " + path.string();
    sqlite3_close_v2(handle);
    return std::unexpected(DatabaseError{DatabaseErrorKind::Connection, std::move(message), rc});
  }
  // From here the Database owns the handle, so the failure return below closes it too, after the
  // error has been built. The constructor is private, which rules out std::make_unique.
  std::unique_ptr<Database> db(new Database(handle));
  if (sqlite3_extended_result_codes(handle, 1) != SQLITE_OK ||
      sqlite3_busy_timeout(handle, kBusyTimeoutMs) != SQLITE_OK) {
    return std::unexpected(sqlite_failure(handle, DatabaseErrorKind::Connection));
  }
  return db;
}

// With close_v2 a connection that still has statements stays allocated until the last is
// finalized, so a Statement destroyed after its Database can still finalize.
Database::~Database() { sqlite3_close_v2(db_); }

Status Database::execute(std::string_view sql) {
  // sqlite3_exec needs zero-terminated text, which a string_view does not promise.
  const std::string text(sql);
  char* message = nullptr;
  if (const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message); rc != SQLITE_OK) {
    std::string detail = message != nullptr ? message : sqlite3_errmsg(db_);
    // SQLite allocated the message, so it is copied into detail first and released with SQLite's
    // own function; null is allowed.
    sqlite3_free(message);
    return std::unexpected(DatabaseError{DatabaseErrorKind::Query, std::move(detail), rc});
  }
  return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  // The length is passed, so sql needs no terminator. Only the first statement is compiled;
  // several in one text go through execute().
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), 0, &statement, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite_failure(db_, DatabaseErrorKind::Query));
  }
  // Text of only white space or comments compiles without error to a null statement.
  if (statement == nullptr) return std::unexpected(DatabaseError::query("empty statement"));
  return Statement(db_, statement);
}

// Rows changed by triggers or foreign key actions are not counted, and a SELECT leaves the number
// as it was.
std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

bool Database::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

DatabaseError Database::last_failure(DatabaseErrorKind kind) const { return sqlite_failure(db_, kind); }

bool is_busy(const DatabaseError& error) {
  // Masking lets extended codes match: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5,
  // SQLITE_BUSY.
  const int primary = error.sqlite_code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool is_full(const DatabaseError& error) { return (error.sqlite_code & 0xFF) == SQLITE_FULL; }

Result<std::int64_t> query_int64(Database& db, std::string_view sql) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(DatabaseError::query("query returned no rows"));
  // Later rows are not looked at. A NULL, such as SUM over no rows, fails as not INTEGER, so
  // queries that may yield it need COALESCE.
  return statement->int64(0);
}

Result<std::vector<std::string>> read_text_column(Statement& statement) {
  std::vector<std::string> values;
  while (true) {
    // There is no reset beforehand, so reading goes on from where the statement stands; a
    // statement that has already run should be reset by the caller.
    auto row = statement.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return values;
    auto value = statement.text(0);
    if (!value) return std::unexpected(value.error());
    values.push_back(std::move(*value));
  }
}

}  // namespace ferrowhistle::database
