/*
 * Turns the text of a Library search into a plan and gathers the rowids that answer it.
 * plan_search chooses the index and query once; the functions after it take that plan and read
 * matches from an index, from the texts of rows past the index's mark, or from imported file
 * names. Reads that may be long run in turns, and index_matches resumes each turn after the last
 * rowid it has. The lists come back ascending, which both and contains depend on.
 */
#include "services/library/search_plan.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "services/database/lenient_rows.h"
#include "services/library/rows.h"
#include "util/slice_size.h"
#include "util/text_case.h"

namespace ferrowhistle::library {
namespace {

using database::Statement;
using PlanClock = std::chrono::steady_clock;

// imported_matches repeats this prefix and its length of five in its SQL, so the three must change
// together.
constexpr std::string_view kImportPrefix = "file:";
// The index's matches a turn gathers at first; then as many as took about kTurnTime.
constexpr std::int64_t kFirstGathered = 20'000;

// The file name an imported recording is listed by, as the pages name it.
std::string imported_name(std::string_view source) {
  // The source must start with the prefix: substr throws when the text is shorter than the cut.
  // "file:a.wav" gives "a.wav", and a bare "file:" gives the fallback name, which a search can
  // then match.
  const std::string_view name = source.substr(kImportPrefix.size());
  return name.empty() ? std::string("Imported file") : std::string(name);
}

// Whether an imported recording's file name holds every term of the search, without regard to case.
bool name_matches(const SearchPlan& plan, std::string_view name) {
  // Only the name is folded here. The terms are compared as they stand, so they must arrive
  // already lowercased by the same rule.
  const std::string folded = text::lowercase_each_char(name);
  const auto holds = [&](const std::string& term) { return folded.find(term) != std::string::npos; };
  return std::all_of(plan.words.indexed.begin(), plan.words.indexed.end(), holds) &&
         std::all_of(plan.words.short_terms.begin(), plan.words.short_terms.end(), holds);
}

// Reads the statement to its end, taking column 0 as the rowid. On an error the rowids read so far
// stay in the list, so callers return the error instead of the list.
database::Status append_rowids(Statement& statement, std::vector<std::int64_t>& rowids) {
  while (true) {
    auto row = statement.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    auto rowid = statement.int64(0);
    if (!rowid) return std::unexpected(rowid.error());
    rowids.push_back(*rowid);
  }
}

// "fw_holds_term(text, ?first) AND …", one check for each of `count` terms.
std::string holds_terms(std::size_t count, std::size_t first) {
  // For count 2 and first 3 this gives "fw_holds_term(text, ?3) AND fw_holds_term(text, ?4)"; for
  // count 0 it is empty, so the caller must leave out its own AND. fw_holds_term is not built into
  // SQLite and has to be registered on the connection.
  std::vector<std::string> checks;
  for (std::size_t i = 0; i < count; ++i) checks.push_back(fmt::format("fw_holds_term(text, ?{})", first + i));
  return fmt::format("{}", fmt::join(checks, " AND "));
}

// `first` must be the number given to holds_terms, or the terms land on the wrong parameters.
database::Status bind_terms(Statement& statement, const std::vector<std::string>& terms, std::size_t first) {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (auto bound = statement.bind_text(static_cast<int>(first + i), terms[i]); !bound) return bound;
  }
  return {};
}

// A negative `most` is never reached, while 0 is reached at once, even by an empty list.
bool enough(const std::vector<std::int64_t>& rowids, std::int64_t most) {
  return most >= 0 && std::cmp_greater_equal(rowids.size(), most);
}

// The rows after `from` whose text holds every term (and that are starred, when asked), up to
// `most` (-1: all), in one pass over them in turns.
Result<std::vector<std::int64_t>> rows_holding(ReadTurns& turns, std::int64_t from,
                                               const std::vector<std::string>& terms, bool starred_only,
                                               std::int64_t most) {
  std::vector<std::int64_t> rowids;
  const std::string starred = starred_only ? " AND is_favorite != 0" : "";
  // ?1 and ?2 hold the range of the turn, so the terms are numbered from 3, here and in bind_terms
  // below.
  const std::string checks = terms.empty() ? "" : " AND " + holds_terms(terms.size(), 3);
  const std::string sql = fmt::format(
      "SELECT rowid FROM transcriptions WHERE rowid > ?1 AND rowid <= ?2{}{} ORDER BY rowid", starred, checks);
  auto passed = pass_in_turns(turns, from, [&](Database& db, std::int64_t after, std::int64_t upto) -> Status {
    // Once the list is full, the remaining turns succeed without a query; an error returned here
    // would fail the whole search.
    if (enough(rowids, most)) return {};
    auto scan = db.prepare(sql);
    if (!scan) return std::unexpected(scan.error());
    if (auto bound = scan->bind_int64(1, after); !bound) return bound;
    if (auto bound = scan->bind_int64(2, upto); !bound) return bound;
    if (auto bound = bind_terms(*scan, terms, 3); !bound) return bound;
    return append_rowids(*scan, rowids);
  });
  if (!passed) return std::unexpected(passed.error());
  // A turn's query has no LIMIT, so the last one can overshoot: with `most` 100, 90 found and 30
  // more in the turn, 120 are cut back to 100.
  if (most >= 0 && std::cmp_greater(rowids.size(), most)) rowids.resize(static_cast<std::size_t>(most));
  return rowids;
}

}  // namespace

Result<std::optional<SearchPlan>> plan_search(Database& db, std::string_view search) {
  SearchPlan plan;
  plan.words = substring_search(search);
  if (plan.words.empty()) return std::nullopt;
  auto short_complete = short_index_complete(db);
  if (!short_complete) return std::unexpected(short_complete.error());
  // An empty short_query tells the later steps to check the short terms in the rows' texts.
  if (*short_complete) plan.short_query = plan.words.short_query();
  // One and two characters alone are asked of their own index; with longer terms, of the index of
  // three, and the rows holding the short ones gathered from theirs when the walk needs them.
  const bool short_only = plan.words.indexed.empty() && !plan.short_query.empty();
  // While the short index is incomplete short_query is empty, so even a search of short terms
  // alone goes to the Substring branch.
  plan.index = short_only ? TextIndex::Short : TextIndex::Substring;
  plan.query = short_only ? plan.short_query : plan.words.index_query();
  // The short index is used only when complete, so it needs no mark: indexed_upto stays unset and
  // holds() is true for each row.
  if (!short_only) {
    auto upto = text_index_filled_upto(db, TextIndex::Substring);
    if (!upto) return std::unexpected(upto.error());
    plan.indexed_upto = *upto;
  }
  return plan;
}

Result<bool> rows_past_index(Database& db, const SearchPlan& plan) {
  if (!plan.indexed_upto || plan.query.empty()) return false;
  // EXISTS lets SQLite stop at the first such row, and it yields one row either way, so a single
  // step is enough.
  auto past = db.prepare("SELECT EXISTS (SELECT 1 FROM transcriptions WHERE rowid > ?1)");
  if (!past) return std::unexpected(past.error());
  if (auto bound = past->bind_int64(1, *plan.indexed_upto); !bound) return std::unexpected(bound.error());
  auto row = past->step();
  if (!row) return std::unexpected(row.error());
  return past->int64(0).value_or(0) != 0;
}

Result<std::vector<std::int64_t>> imported_matches(Database& db, const SearchPlan& plan) {
  std::vector<std::int64_t> rowids;
  // Keep the substr expression as it is written: SQLite uses an index on an expression only when
  // the query has the same expression.
  auto statement = db.prepare("SELECT rowid, source FROM transcriptions WHERE substr(source, 1, 5) = 'file:'");
  if (!statement) return std::unexpected(statement.error());
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    if (!name_matches(plan, imported_name(database::text_form(*statement, 1)))) continue;
    auto rowid = statement->int64(0);
    if (!rowid) return std::unexpected(rowid.error());
    rowids.push_back(*rowid);
  }
  // The query asks for no order, and the functions that combine lists need ascending rowids.
  std::sort(rowids.begin(), rowids.end());
  return rowids;
}

Result<std::vector<std::int64_t>> index_matches_now(Database& db, TextIndex index, const std::string& query,
                                                    std::int64_t most) {
  std::vector<std::int64_t> rowids;
  if (query.empty()) return rowids;
  // The table name comes from table_name and the search text is bound, so no typed text becomes
  // part of the SQL. SQLite reads a negative LIMIT as no limit.
  auto statement = db.prepare(fmt::format("SELECT rowid FROM {0} WHERE {0} MATCH ?1 LIMIT ?2", table_name(index)));
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, query); !bound) return std::unexpected(bound.error());
  if (auto bound = statement->bind_int64(2, most); !bound) return std::unexpected(bound.error());
  if (auto read = append_rowids(*statement, rowids); !read) return std::unexpected(read.error());
  std::sort(rowids.begin(), rowids.end());
  return rowids;
}

Result<std::vector<std::int64_t>> index_matches(ReadTurns& turns, TextIndex index, const std::string& query,
                                                std::int64_t most) {
  std::vector<std::int64_t> rowids;
  if (query.empty()) return rowids;
  // The index gives its rowids in order: each turn goes on after the last one the turn before read.
  const std::string sql =
      fmt::format("SELECT rowid FROM {0} WHERE {0} MATCH ?1 AND rowid > ?2 ORDER BY rowid LIMIT ?3", table_name(index));
  std::int64_t per_turn = kFirstGathered;
  bool done = false;
  while (!done && !enough(rowids, most)) {
    // The clock starts before take_apart, so the measured time covers the whole call, not the
    // query alone.
    const auto began = PlanClock::now();
    auto taken = turns.take_apart([&](Database& db) -> Status {
      auto statement = db.prepare(sql);
      if (!statement) return std::unexpected(statement.error());
      // The last turn asks only for what is left: with `most` 50'000 and 45'000 read, it takes at
      // most 5'000.
      const std::int64_t wanted = most < 0 ? per_turn : std::min(per_turn, most - std::ssize(rowids));
      if (auto bound = statement->bind_text(1, query); !bound) return bound;
      // The first turn starts from the lowest possible value, so negative rowids are found too.
      if (auto bound =
              statement->bind_int64(2, rowids.empty() ? std::numeric_limits<std::int64_t>::min() : rowids.back());
          !bound) {
        return bound;
      }
      if (auto bound = statement->bind_int64(3, wanted); !bound) return bound;
      const std::size_t before = rowids.size();
      if (auto read = append_rowids(*statement, rowids); !read) return read;
      // Fewer rows than asked for means the index has run out. When the last match just fills a
      // turn, one more turn reads nothing and ends the loop.
      done = std::cmp_less(rowids.size() - before, wanted);
      return {};
    });
    if (!taken) return std::unexpected(taken.error());
    per_turn = slice_size::next(per_turn, PlanClock::now() - began, kTurnTime, {.fewest = 1'000, .most = 1'000'000});
  }
  return rowids;
}

Result<std::vector<std::int64_t>> unindexed_matches(ReadTurns& turns, const SearchPlan& plan, std::int64_t most) {
  if (!plan.indexed_upto) return std::vector<std::int64_t>{};
  // Only the terms in words.indexed are checked; rows_holding_short_terms deals with the short
  // ones.
  return rows_holding(turns, *plan.indexed_upto, plan.words.indexed, false, most);
}

Result<std::vector<std::int64_t>> text_matches(ReadTurns& turns, const SearchPlan& plan, std::int64_t most) {
  auto rowids = index_matches(turns, plan.index, plan.query, most);
  // An empty query returns here with no rows, although the rows past the mark could still be read.
  if (!rowids || plan.query.empty() || !plan.indexed_upto || enough(*rowids, most)) return rowids;
  auto rest = unindexed_matches(turns, plan, most < 0 ? -1 : most - std::ssize(*rowids));
  if (!rest) return std::unexpected(rest.error());
  // Nothing is sorted here: the result is ascending because the index gives rowids up to the mark
  // and the second list starts after it.
  rowids->insert(rowids->end(), rest->begin(), rest->end());
  return rowids;
}

Result<std::vector<std::int64_t>> rows_holding_short_terms(ReadTurns& turns, const SearchPlan& plan, bool starred_only,
                                                           std::int64_t most) {
  if (!plan.short_query.empty() && !starred_only) {
    return index_matches(turns, TextIndex::Short, plan.short_query, most);
  }
  if (!plan.short_query.empty()) {
    // All holders are needed before the starred ones are picked. With `most` 2, holders 1, 2, 5, 9
    // and starred 5, 9, cutting first would leave 1, 2 and lose both matches.
    auto holding = index_matches(turns, TextIndex::Short, plan.short_query, -1);
    if (!holding) return holding;
    auto starred = in_turn(turns, [](Database& db) {
      auto statement = db.prepare("SELECT rowid FROM transcriptions WHERE is_favorite != 0");
      // The type is spelled out because each return of a lambda without a declared return type
      // must have the same type.
      if (!statement) return Result<std::vector<std::int64_t>>(std::unexpected(statement.error()));
      auto rowids = collect_rows(*statement, [](const Statement& row) { return row.int64(0); });
      if (rowids) std::sort(rowids->begin(), rowids->end());
      return rowids;
    });
    if (!starred) return starred;
    auto kept = both(*holding, *starred);
    if (most >= 0 && std::cmp_greater(kept.size(), most)) kept.resize(static_cast<std::size_t>(most));
    return kept;
  }
  return rows_holding(turns, std::numeric_limits<std::int64_t>::min(), plan.words.short_terms, starred_only, most);
}

std::vector<std::int64_t> merged(std::vector<std::int64_t> matches, const std::vector<std::int64_t>& more) {
  matches.insert(matches.end(), more.begin(), more.end());
  // unique drops only neighbouring repeats, so the sort has to come first: 1, 4 and 2, 4 become 1,
  // 2, 4, 4 and then 1, 2, 4.
  std::sort(matches.begin(), matches.end());
  matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
  return matches;
}

std::vector<std::int64_t> both(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  std::vector<std::int64_t> common;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
  return common;
}

bool contains(const std::vector<std::int64_t>& sorted, std::int64_t rowid) {
  return std::binary_search(sorted.begin(), sorted.end(), rowid);
}

}  // namespace ferrowhistle::library
