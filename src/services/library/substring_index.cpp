#include "services/library/substring_index.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "services/database/interrupt_when.h"
#include "services/database/schema.h"
#include "services/database/transaction.h"

namespace ferrowhistle::library {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kComplete = std::numeric_limits<std::int64_t>::max();
constexpr FillPart kParts[] = {FillPart::UnreadableRows, FillPart::Substring, FillPart::Short};

std::string_view table_of(FillPart part) {
  switch (part) {
    case FillPart::UnreadableRows:
      return "transcriptions_unreadable";
    case FillPart::Substring:
      return table_name(TextIndex::Substring);
    case FillPart::Short:
      return table_name(TextIndex::Short);
  }
  return {};
}

// What a slice of the part adds: the rows with ?1 < rowid <= ?2.
std::string slice_insert(FillPart part) {
  if (part == FillPart::UnreadableRows) {
    return fmt::format(
        "INSERT OR IGNORE INTO transcriptions_unreadable (row) SELECT rowid FROM transcriptions "
        "WHERE rowid > ?1 AND rowid <= ?2 AND ({})",
        database::unreadable_transcription_condition());
  }
  return fmt::format(
      "INSERT INTO {}(rowid, text) SELECT rowid, text FROM transcriptions WHERE rowid > ?1 AND rowid <= ?2",
      table_of(part));
}

// An index of text merges the parts its writes make as it writes, and a merge it starts inside a
// slice can run for hundreds of milliseconds on a large library. A slice turns that off for its own
// writes and merges in steps of this many pages instead; SQLite's default comes back once nothing is
// left to merge.
constexpr int kMergeStepPages = 16;
constexpr int kDefaultAutomerge = 4;

database::Status set_automerge(Database& db, std::string_view table, int value) {
  return db.execute(fmt::format("INSERT INTO {0}({0}, rank) VALUES('automerge', {1})", table, value));
}

// One merge step: true when it found nothing left to merge. With `ends_early`, the step ends as
// soon as that answers true, and SQLite rolls back the transaction it wrote in.
Result<bool> merge_step(Database& db, std::string_view table, const GiveWay& ends_early = {}) {
  auto before = database::query_int64(db, "SELECT total_changes()");
  if (!before) return std::unexpected(before.error());
  {
    std::optional<database::InterruptWhen> ended_early;
    if (ends_early) ended_early.emplace(db, ends_early);
    const auto step = fmt::format("INSERT INTO {0}({0}, rank) VALUES('merge', {1})", table, kMergeStepPages);
    if (auto merged = db.execute(step); !merged) return std::unexpected(merged.error());
  }
  auto after = database::query_int64(db, "SELECT total_changes()");
  if (!after) return std::unexpected(after.error());
  // A step that found nothing to merge writes at most one row.
  return *after - *before < 2;
}

Result<std::int64_t> filled_upto(Database& db, std::string_view table) {
  return database::query_int64(db, fmt::format("SELECT upto FROM {}_filled", table));
}

// Adds the rows after `upto` (at most `rows` of them) to the part: the last row added, or none when
// no row is left.
Result<std::optional<std::int64_t>> add_rows(Database& db, FillPart part, std::int64_t upto, std::int64_t rows) {
  auto last =
      db.prepare("SELECT MAX(rowid) FROM (SELECT rowid FROM transcriptions WHERE rowid > ?1 ORDER BY rowid LIMIT ?2)");
  if (!last) return std::unexpected(last.error());
  if (auto bound = last->bind_int64(1, upto); !bound) return std::unexpected(bound.error());
  if (auto bound = last->bind_int64(2, rows); !bound) return std::unexpected(bound.error());
  auto row = last->step();
  if (!row) return std::unexpected(row.error());
  if (last->column_type(0) == database::ColumnType::Null) return std::nullopt;
  const std::int64_t until = *last->int64(0);
  auto insert = db.prepare(slice_insert(part));
  if (!insert) return std::unexpected(insert.error());
  if (auto bound = insert->bind_int64(1, upto); !bound) return std::unexpected(bound.error());
  if (auto bound = insert->bind_int64(2, until); !bound) return std::unexpected(bound.error());
  if (auto ran = insert->run(); !ran) return std::unexpected(ran.error());
  return until;
}

// Marks how far the part has got. Once complete, the triggers keep every row from here on, so
// nothing written meanwhile is missed.
database::Status mark_filled(Database& db, std::string_view table, std::int64_t upto) {
  auto mark = db.prepare(fmt::format("UPDATE {}_filled SET upto = ?1", table));
  if (!mark) return std::unexpected(mark.error());
  if (auto bound = mark->bind_int64(1, upto); !bound) return bound;
  return mark->run();
}

// Once nothing is left to merge, the index's own merging comes back; with no row left either, the
// part is complete.
database::Status end_merging(Database& db, std::string_view table, bool rows_left) {
  if (auto on = set_automerge(db, table, kDefaultAutomerge); !on) return on;
  return rows_left ? database::Status{} : mark_filled(db, table, kComplete);
}

enum class MergeEnd { Merged, TimeUp, GaveWay };

// A slice's merge steps after its first, as one write, until nothing is left to merge, `until` has
// passed or another holder waits for the connection. A holder who waits ends the write at once: a
// step ends only at the end of a word's entries, which can take tens of milliseconds, and ending it
// loses only these steps, which a later slice does again.
Result<MergeEnd> merge_further(Database& db, std::string_view table, Clock::time_point until, const GiveWay& give_way,
                               bool rows_left) {
  auto end = database::in_transaction(db, [&]() -> Result<MergeEnd> {
    while (true) {
      if (give_way && give_way()) return MergeEnd::GaveWay;
      if (Clock::now() >= until) return MergeEnd::TimeUp;
      auto nothing_left = merge_step(db, table, give_way);
      if (!nothing_left) return std::unexpected(nothing_left.error());
      if (!*nothing_left) continue;
      if (auto ended = end_merging(db, table, rows_left); !ended) return std::unexpected(ended.error());
      return MergeEnd::Merged;
    }
  });
  if (!end && database::is_interrupted(end.error())) return MergeEnd::GaveWay;
  return end;
}

// One slice of one part. Its rows, the mark of how far the part has got and an index's first merge
// step (which also writes out the rows) are stored together, so that the merging goes on from slice
// to slice however often others wait; further steps follow as a write of their own. An index is
// complete once every row is in it and it has nothing left to merge: while a merge is under way its
// own merging stays off, or the next save would carry the merge on inside its own write, and its
// slices go on until the merge is done.
Result<FillSlice> fill_part(Database& db, FillPart part, std::int64_t rows, Clock::time_point merge_until,
                            const GiveWay& give_way) {
  const std::string_view table = table_of(part);
  const bool index = part != FillPart::UnreadableRows;
  bool rows_left = true;
  // Whether nothing is left to merge after the slice's rows and first step.
  auto merged = database::in_transaction(db, [&]() -> Result<bool> {
    auto upto = filled_upto(db, table);
    if (!upto) return std::unexpected(upto.error());
    if (*upto == kComplete) {
      rows_left = false;
      return true;
    }
    if (index) {
      if (auto off = set_automerge(db, table, 0); !off) return std::unexpected(off.error());
    }
    auto last = add_rows(db, part, *upto, rows);
    if (!last) return std::unexpected(last.error());
    rows_left = last->has_value();
    // The damaged rows have nothing to merge: that part is complete once no row is left.
    const std::int64_t reached = last->value_or(index ? *upto : kComplete);
    if (auto marked = mark_filled(db, table, reached); !marked) return std::unexpected(marked.error());
    if (!index) return true;
    auto nothing_left = merge_step(db, table);
    if (!nothing_left) return std::unexpected(nothing_left.error());
    if (*nothing_left) {
      if (auto ended = end_merging(db, table, rows_left); !ended) return std::unexpected(ended.error());
    }
    return *nothing_left;
  });
  if (!merged) return std::unexpected(merged.error());
  auto end = *merged ? MergeEnd::Merged : merge_further(db, table, merge_until, give_way, rows_left);
  if (!end) return std::unexpected(end.error());
  return FillSlice{.complete = !rows_left && *end == MergeEnd::Merged,
                   .merged = *end == MergeEnd::Merged,
                   .gave_way = *end == MergeEnd::GaveWay};
}

// Runs a slice whose commit does not wait for the disk. A commit otherwise waits for the log to
// reach the disk, which on a busy disk holds the connection for hundreds of milliseconds while a
// save and the other commands wait for it. A slice lost to a power cut is filled again from its
// mark, and the next save waits for it to reach the disk along with its own.
template <class Work>
auto without_waiting_for_disk(Database& db, Work work) -> std::invoke_result_t<Work> {
  auto setting = database::query_int64(db, "PRAGMA synchronous");
  if (!setting) return std::unexpected(setting.error());
  if (auto set = db.execute("PRAGMA synchronous = NORMAL"); !set) return std::unexpected(set.error());
  auto done = work();
  auto back = db.execute(fmt::format("PRAGMA synchronous = {}", *setting));
  if (done && !back) return std::unexpected(back.error());
  return done;
}

}  // namespace

std::string_view table_name(TextIndex index) {
  switch (index) {
    case TextIndex::Substring:
      return "transcriptions_substring";
    case TextIndex::Short:
      return "transcriptions_short";
  }
  return {};
}

Result<std::optional<std::int64_t>> text_index_filled_upto(Database& db, TextIndex index) {
  auto upto = filled_upto(db, table_name(index));
  if (!upto) return std::unexpected(upto.error());
  return *upto == kComplete ? std::nullopt : std::optional(*upto);
}

Result<bool> text_index_complete(Database& db, TextIndex index) {
  auto upto = filled_upto(db, table_name(index));
  if (!upto) return std::unexpected(upto.error());
  return *upto == kComplete;
}

Result<std::optional<FillPart>> next_fill_part(Database& db) {
  for (const FillPart part : kParts) {
    auto upto = filled_upto(db, table_of(part));
    if (!upto) return std::unexpected(upto.error());
    if (*upto != kComplete) return part;
  }
  return std::nullopt;
}

Result<bool> search_indexes_complete(Database& db) {
  auto next = next_fill_part(db);
  if (!next) return std::unexpected(next.error());
  return !next->has_value();
}

Result<FillSlice> fill_search_indexes(Database& db, std::int64_t rows, Clock::time_point merge_until,
                                      const GiveWay& give_way) {
  auto part = next_fill_part(db);
  if (!part) return std::unexpected(part.error());
  if (!*part) return FillSlice{.complete = true};
  // The next part waits for the next slice, sized for it.
  auto filled = without_waiting_for_disk(db, [&] { return fill_part(db, **part, rows, merge_until, give_way); });
  if (!filled) return filled;
  filled->filled = filled->next = *part;
  if (!filled->complete) return filled;
  auto next = next_fill_part(db);
  if (!next) return std::unexpected(next.error());
  filled->next = *next;
  filled->complete = !next->has_value();
  return filled;
}

Result<bool> fill_search_indexes(Database& db, std::int64_t rows) {
  auto filled = fill_search_indexes(db, rows, Clock::time_point::max());
  if (!filled) return std::unexpected(filled.error());
  return filled->complete;
}

}  // namespace ferrowhistle::library
