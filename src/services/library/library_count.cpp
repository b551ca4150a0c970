#include "services/library/library_count.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "services/database/lenient_rows.h"
#include "services/database/local_days.h"
#include "services/database/schema.h"
#include "services/library/rows.h"
#include "services/library/search_plan.h"

namespace ferrowhistle::library {
namespace {

using database::Statement;

// The rows of a view without a search: the daily totals' count, or the starred index's. Counting
// the table itself reads every page of an index, each time again after a write.
Result<std::int64_t> count_every_row(Database& db, bool starred_only) {
  if (!starred_only) return database::count_transcriptions(db);
  return database::query_int64(db, "SELECT COUNT(*) FROM transcriptions WHERE is_favorite != 0");
}

Result<std::vector<std::int64_t>> starred_rows(Database& db) {
  auto statement = db.prepare("SELECT rowid FROM transcriptions WHERE is_favorite != 0");
  if (!statement) return std::unexpected(statement.error());
  auto rowids = collect_rows(*statement, [](const Statement& row) { return row.int64(0); });
  if (rowids) std::sort(rowids->begin(), rowids->end());
  return rowids;
}

Result<std::int64_t> count_between(Database& db, const std::string& sql, std::int64_t after, std::int64_t upto) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_int64(1, after); !bound) return std::unexpected(bound.error());
  if (auto bound = statement->bind_int64(2, upto); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  return statement->int64(0);
}

// What a count reads in its first turn: the plan, and the count itself for a view without a search.
struct CountStart {
  std::optional<SearchPlan> plan;
  std::int64_t every_row = 0;
  std::vector<std::int64_t> imported;
};

Result<CountStart> start_count(ReadTurns& turns, const LibraryView& view) {
  return in_turn(turns, [&](Database& db) -> Result<CountStart> {
    CountStart read;
    auto plan = plan_search(db, view.search);
    if (!plan) return std::unexpected(plan.error());
    read.plan = std::move(*plan);
    if (!read.plan) {
      auto counted = count_every_row(db, view.starred_only);
      if (!counted) return std::unexpected(counted.error());
      read.every_row = *counted;
      return read;
    }
    auto imported = imported_matches(db, *read.plan);
    if (!imported) return std::unexpected(imported.error());
    read.imported = std::move(*imported);
    return read;
  });
}

// The rows a search's indexes give: those known to match, those whose text is still to be checked
// for the short terms, and whether a pass over the table stopped past `most`.
struct IndexedRows {
  std::vector<std::int64_t> found;
  std::vector<std::int64_t> unchecked;
  bool cut = false;
};

Result<IndexedRows> indexed_rows(ReadTurns& turns, const SearchPlan& search, const LibraryView& view,
                                 std::int64_t most) {
  IndexedRows rows;
  if (search.query.empty()) {
    // Short terms alone while their index is filled: one pass over the table.
    auto holding = rows_holding_short_terms(turns, search, view.starred_only, most + 1);
    if (!holding) return std::unexpected(holding.error());
    rows.cut = std::ssize(*holding) > most;
    rows.found = std::move(*holding);
    return rows;
  }
  auto matches = text_matches(turns, search, -1);
  if (!matches) return std::unexpected(matches.error());
  std::sort(matches->begin(), matches->end());
  if (!search.short_terms_apart()) {
    rows.found = std::move(*matches);
  } else if (search.short_query.empty()) {
    rows.unchecked = std::move(*matches);
  } else {
    auto holding = index_matches(turns, TextIndex::Short, search.short_query, -1);
    if (!holding) return std::unexpected(holding.error());
    rows.found = both(*matches, *holding);
  }
  return rows;
}

// Only the starred rows kept, for the starred view.
Status keep_starred(ReadTurns& turns, IndexedRows& rows) {
  auto starred = in_turn(turns, starred_rows);
  if (!starred) return std::unexpected(starred.error());
  rows.found = both(rows.found, *starred);
  rows.unchecked = both(rows.unchecked, *starred);
  return {};
}

// The texts of the rows the index found, checked for the short terms a turn at a time and added to
// `count`; past `most` the count says only that there are more.
Result<ViewCount> count_checked_texts(ReadTurns& turns, const SearchPlan& search, const IndexedRows& rows,
                                      std::int64_t most) {
  auto count = std::ssize(rows.found);
  bool cut = rows.cut;
  std::size_t next = 0;
  while (next < rows.unchecked.size() && !cut) {
    auto taken = turns.take([&](Database& db) -> Status {
      auto text_of = db.prepare("SELECT text FROM transcriptions WHERE rowid = ?1");
      if (!text_of) return std::unexpected(text_of.error());
      TurnClock clock;
      for (; next < rows.unchecked.size() && !clock.over(); ++next) {
        const std::int64_t rowid = rows.unchecked[next];
        if (contains(rows.found, rowid)) continue;
        if (count > most) {
          cut = true;
          return {};
        }
        text_of->reset();
        if (auto bound = text_of->bind_int64(1, rowid); !bound) return bound;
        auto row = text_of->step();
        if (!row) return std::unexpected(row.error());
        if (*row && search.words.holds_short_terms(database::text_form(*text_of, 0))) ++count;
      }
      return {};
    });
    if (!taken) return std::unexpected(taken.error());
  }
  if (cut) return ViewCount{most, false};
  return ViewCount{count, true};
}

}  // namespace

Result<ViewCount> library_count(ReadTurns& turns, const LibraryView& view, std::int64_t most) {
  auto first = start_count(turns, view);
  if (!first) return std::unexpected(first.error());
  if (!first->plan) return ViewCount{first->every_row, true};
  const SearchPlan& search = *first->plan;
  auto rows = indexed_rows(turns, search, view, most);
  if (!rows) return std::unexpected(rows.error());
  rows->found = merged(std::move(rows->found), first->imported);
  if (view.starred_only) {
    if (auto kept = keep_starred(turns, *rows); !kept) return std::unexpected(kept.error());
  }
  return count_checked_texts(turns, search, *rows, most);
}

Result<ViewCount> library_count(Database& db, const LibraryView& view, std::int64_t most) {
  TurnsOn turns(db);
  return library_count(turns, view, most);
}

Result<std::int64_t> count_unreadable_transcriptions(ReadTurns& turns) {
  constexpr std::int64_t kComplete = std::numeric_limits<std::int64_t>::max();
  const std::string mark_sql = "SELECT upto FROM transcriptions_unreadable_filled";
  std::int64_t count = 0;
  std::int64_t mark = kComplete;
  auto listed = turns.take([&](Database& db) -> Status {
    auto upto = database::query_int64(db, mark_sql);
    if (!upto) return std::unexpected(upto.error());
    mark = *upto;
    auto rows = database::query_int64(db, "SELECT COUNT(*) FROM transcriptions_unreadable");
    if (!rows) return std::unexpected(rows.error());
    count = *rows;
    return {};
  });
  if (!listed) return std::unexpected(listed.error());
  if (mark == kComplete) return count;

  // The rows past the mark: those its filling has reached meanwhile are in the table by now; the
  // others are read.
  const std::string in_table = "SELECT COUNT(*) FROM transcriptions_unreadable WHERE row > ?1 AND row <= ?2";
  const std::string read = fmt::format("SELECT COUNT(*) FROM transcriptions WHERE rowid > ?1 AND rowid <= ?2 AND ({})",
                                       database::unreadable_transcription_condition());
  auto passed = pass_in_turns(turns, mark, [&](Database& db, std::int64_t after, std::int64_t upto) -> Status {
    auto now = database::query_int64(db, mark_sql);
    if (!now) return std::unexpected(now.error());
    const std::int64_t listed_upto = std::min(upto, *now);
    if (listed_upto > after) {
      auto counted = count_between(db, in_table, after, listed_upto);
      if (!counted) return std::unexpected(counted.error());
      count += *counted;
    }
    if (upto > std::max(after, listed_upto)) {
      auto counted = count_between(db, read, std::max(after, listed_upto), upto);
      if (!counted) return std::unexpected(counted.error());
      count += *counted;
    }
    return {};
  });
  if (!passed) return std::unexpected(passed.error());
  return count;
}

Result<std::int64_t> count_unreadable_transcriptions(Database& db) {
  TurnsOn turns(db);
  return count_unreadable_transcriptions(turns);
}

}  // namespace ferrowhistle::library
