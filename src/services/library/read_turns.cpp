#include "services/library/read_turns.h"

#include <algorithm>

#include "services/database/transaction.h"

namespace ferrowhistle::library {
namespace {

using SpanClock = std::chrono::steady_clock;

// Rows per span: the first, and the bounds the sizing keeps to.
constexpr std::int64_t kFirstSpan = 2'000;
constexpr std::int64_t kFewestInSpan = 100;
constexpr std::int64_t kMostInSpan = 200'000;

// The rows of the next span from how long the last one took: at most twice or half as many, so
// that one slow turn (the machine busy elsewhere) does not swing the size.
std::int64_t next_span(std::int64_t rows, SpanClock::duration took) {
  const double ratio = std::chrono::duration<double>(kTurnTime) / std::max(took, SpanClock::duration(1));
  const auto scaled = static_cast<std::int64_t>(static_cast<double>(rows) * std::clamp(ratio, 0.5, 2.0));
  return std::clamp(scaled, kFewestInSpan, kMostInSpan);
}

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
    rows = next_span(rows, SpanClock::now() - began);
  }
  return {};
}

}  // namespace ferrowhistle::library
