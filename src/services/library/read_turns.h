#pragma once
// The Library's reads a turn at a time. A turn has the reading connection to itself for one short
// read transaction; a count or a search that has many rows to read takes many turns of about
// kTurnTime each, so that a page asked meanwhile is read between two of them, never after all. A
// pass over the whole table goes on a connection of its own where the reader can open one: its
// turns then wait for no page, and no page waits for them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "services/database/database.h"

namespace ferrowhistle::library {

using database::Database;
using database::Result;
using database::Status;

// How long a turn of a long read holds the connection, about.
inline constexpr std::chrono::milliseconds kTurnTime{20};

class ReadTurns {
 public:
  using Read = std::function<Status(Database&)>;
  virtual ~ReadTurns() = default;
  // Runs `read` in a turn of its own, in one read transaction; its failure is the turn's.
  virtual Status take(const Read& read) = 0;
  // The same for a turn of a long pass: on a connection the pass has to itself where there is one,
  // else as any other turn. Still one short read transaction, so that the file's log can be folded
  // back between two of them.
  virtual Status take_apart(const Read& read) { return take(read); }
};

// Every turn on one connection that the caller holds throughout: a reader of its own, or a test.
class TurnsOn final : public ReadTurns {
 public:
  explicit TurnsOn(Database& db) : db_(db) {}
  Status take(const Read& read) override;

 private:
  Database& db_;
};

// What one turn reads.
template <class Work>
auto in_turn(ReadTurns& turns, Work work) -> std::invoke_result_t<Work, Database&> {
  using Answer = std::invoke_result_t<Work, Database&>;
  std::optional<typename Answer::value_type> value;
  auto taken = turns.take([&](Database& db) -> Status {
    auto read = work(db);
    if (!read) return std::unexpected(read.error());
    value.emplace(std::move(*read));
    return {};
  });
  if (!taken) return std::unexpected(taken.error());
  return std::move(*value);
}

// A pass over the rows after `from` in rowid order, a span of rowids per turn, sized from how long
// the span before took so that each turn lasts about kTurnTime, each taken apart. `span_read(db,
// after, upto)` reads the rows with after < rowid <= upto. The pass ends at the highest rowid the
// library has when its turn begins.
using SpanRead = std::function<Status(Database& db, std::int64_t after, std::int64_t upto)>;
Status pass_in_turns(ReadTurns& turns, std::int64_t from, const SpanRead& span_read);

// Where a turn of a longer read ends: after kTurnTime from its start, looked at every few rows.
class TurnClock {
 public:
  TurnClock() : began_(std::chrono::steady_clock::now()) {}
  bool over() {
    if (++calls_ % 32 != 0) return false;
    return std::chrono::steady_clock::now() - began_ >= kTurnTime;
  }

 private:
  std::chrono::steady_clock::time_point began_;
  std::uint32_t calls_ = 0;
};

}  // namespace ferrowhistle::library
