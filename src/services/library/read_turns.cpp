#include "services/library/read_turns.h"

#include "services/database/transaction.h"
#include "util/slice_size.h"

namespace ferrowhistle::library {
namespace {

using SpanClock = std::chrono::steady_clock;

// Rows per span: the first, and the bounds the sizing keeps to.
constexpr std::int64_t kFirstSpan = 2'000;
constexpr std::int64_t kFewestInSpan = 100;
constexpr std::int64_t kMostInSpan = 200'000;

}  // namespace

Status TurnsOn::take(const Read& read) {
  return database::in_transaction(db_, [&] { return read(db_); });
}

Status pass_in_turns(ReadTurns& turns, std::int64_t from, const SpanRead& span_read) {
  std::int64_t rows = kFirstSpan;
  bool done = false;
  while (!done) {
    const auto began = SpanClock::now();
    auto taken = turns.take_apart([&](Database& db) -> Status {
      // The span ends at the rowid of its last row, so that gaps in the rowids cost no turns.
      auto last = db.prepare(
          "SELECT MAX(rowid), COUNT(*) FROM (SELECT rowid FROM transcriptions WHERE rowid > ?1 ORDER BY rowid LIMIT "
          "?2)");
      if (!last) return std::unexpected(last.error());
      if (auto bound = last->bind_int64(1, from); !bound) return bound;
      if (auto bound = last->bind_int64(2, rows); !bound) return bound;
      auto row = last->step();
      if (!row) return std::unexpected(row.error());
      if (last->column_type(0) == database::ColumnType::Null) {
        done = true;
        return {};
      }
      const std::int64_t upto = *last->int64(0);
      done = *last->int64(1) < rows;
      if (auto read = span_read(db, from, upto); !read) return read;
      from = upto;
      return {};
    });
    if (!taken) return taken;
    rows = slice_size::next(rows, SpanClock::now() - began, kTurnTime, {.fewest = kFewestInSpan, .most = kMostInSpan});
  }
  return {};
}

}  // namespace ferrowhistle::library
