#include "services/library/library_pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

#include "services/database/lenient_rows.h"
#include "services/database/row_readers.h"
#include "services/library/rows.h"
#include "services/library/search_plan.h"

namespace ferrowhistle::library {
namespace {

using database::Statement;

// Where a row stands in the Library's order.
struct RowKey {
  std::int64_t rowid = 0;
  std::string created_at;
  std::string id;
};

bool newer(const RowKey& a, const RowKey& b) {
  return a.created_at != b.created_at ? a.created_at > b.created_at : a.id > b.id;
}

bool comes_after(const RowKey& key, const std::optional<PageEnd>& end) {
  if (!end) return true;
  return key.created_at < end->created_at || (key.created_at == end->created_at && key.id < end->id);
}

// The walk's created_at (column 1) and its text (column 2), which carries bytes too.
StoredTime read_time(const Statement& row) {
  StoredTime time;
  time.type = row.column_type(1);
  if (time.type == database::ColumnType::Integer) {
    time.integer = *row.int64(1);
  } else if (time.type == database::ColumnType::Real) {
    time.real = *row.real(1);
  } else {
    if (time.type != database::ColumnType::Blob) time.type = database::ColumnType::Text;
    time.text = database::text_form(row, 2);
  }
  return time;
}

StoredTime time_of_text(std::string text) { return {database::ColumnType::Text, std::move(text), 0, 0.0}; }

database::Status bind_time(Statement& statement, int index, const StoredTime& time) {
  if (time.type == database::ColumnType::Integer) return statement.bind_int64(index, time.integer);
  if (time.type == database::ColumnType::Real) return statement.bind_real(index, time.real);
  return statement.bind_text(index, time.text);
}

// The rows of the view by time, newest first, with rowid after equal times: from the top, or
// from just after (time, rowid).
Result<Statement> prepare_walk(Database& db, bool starred_only,
                               const std::optional<std::pair<StoredTime, std::int64_t>>& from) {
  const std::string starred = starred_only ? "is_favorite != 0 AND " : "";
  // A time stored as bytes is given back as bytes, so that it compares as stored.
  const std::string_view time = from && from->first.type == database::ColumnType::Blob ? "CAST(?1 AS BLOB)" : "?1";
  auto statement = db.prepare(
      from
          ? fmt::format("SELECT rowid, created_at, CAST(created_at AS TEXT) FROM transcriptions WHERE {0}created_at <= "
                        "{1} AND (created_at < {1} OR rowid < ?2) ORDER BY created_at DESC, rowid DESC",
                        starred, time)
          : fmt::format("SELECT rowid, created_at, CAST(created_at AS TEXT) FROM transcriptions {} ORDER BY "
                        "created_at DESC, rowid DESC",
                        starred_only ? "WHERE is_favorite != 0" : ""));
  if (!statement) return std::unexpected(statement.error());
  if (from) {
    if (auto bound = bind_time(*statement, 1, from->first); !bound) return std::unexpected(bound.error());
    if (auto bound = statement->bind_int64(2, from->second); !bound) return std::unexpected(bound.error());
  }
  return statement;
}

// Reads the records of the rowids and puts them in the Library's order.
Result<std::vector<TranscriptionRecord>> records_in_order(Database& db, const std::vector<std::int64_t>& rowids) {
  auto statement =
      db.prepare(fmt::format("SELECT {} FROM transcriptions WHERE rowid = ?1", database::kTranscriptionColumns));
  if (!statement) return std::unexpected(statement.error());
  std::vector<TranscriptionRecord> records;
  records.reserve(rowids.size());
  for (const std::int64_t rowid : rowids) {
    statement->reset();
    if (auto bound = statement->bind_int64(1, rowid); !bound) return std::unexpected(bound.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;  // an index entry without its row
    records.push_back(database::read_transcription_row_leniently(*statement));
  }
  std::sort(records.begin(), records.end(), [](const TranscriptionRecord& a, const TranscriptionRecord& b) {
    return a.created_at != b.created_at ? a.created_at > b.created_at : a.id > b.id;
  });
  return records;
}

Result<std::vector<TranscriptionRecord>> unsearched_page(Database& db, bool starred_only,
                                                         const std::optional<PageEnd>& after, std::int32_t limit) {
  std::string where;
  if (starred_only) where = " WHERE is_favorite != 0";
  if (after)
    where += fmt::format("{} created_at <= ?1 AND (created_at < ?1 OR id < ?2)", where.empty() ? " WHERE" : " AND");
  auto statement = db.prepare(fmt::format("SELECT {} FROM transcriptions{} ORDER BY created_at DESC, id DESC LIMIT ?3",
                                          database::kTranscriptionColumns, where));
  if (!statement) return std::unexpected(statement.error());
  if (after) {
    if (auto bound = statement->bind_text(1, after->created_at); !bound) return std::unexpected(bound.error());
    if (auto bound = statement->bind_text(2, after->id); !bound) return std::unexpected(bound.error());
  }
  if (auto bound = statement->bind_int64(3, limit); !bound) return std::unexpected(bound.error());
  return collect_rows(*statement, [](const Statement& row) -> Result<TranscriptionRecord> {
    return database::read_transcription_row_leniently(row);
  });
}

// A few matches: each is looked up, and the newest after the page's end are kept.
Result<std::vector<TranscriptionRecord>> looked_up_page(Database& db, const std::vector<std::int64_t>& matches,
                                                        const std::vector<std::int64_t>& imported,
                                                        const SubstringSearch& words, bool starred_only,
                                                        const std::optional<PageEnd>& after, std::int32_t limit) {
  auto lookup = db.prepare("SELECT created_at, id, is_favorite, text FROM transcriptions WHERE rowid = ?1");
  if (!lookup) return std::unexpected(lookup.error());
  std::vector<RowKey> keys;
  for (const std::int64_t rowid : matches) {
    lookup->reset();
    if (auto bound = lookup->bind_int64(1, rowid); !bound) return std::unexpected(bound.error());
    auto row = lookup->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;
    if (starred_only && lookup->column_type(2) == database::ColumnType::Integer && *lookup->int64(2) == 0) continue;
    if (!contains(imported, rowid) && !words.holds_short_terms(database::text_form(*lookup, 3))) continue;
    RowKey key{rowid, database::text_form(*lookup, 0), database::text_form(*lookup, 1)};
    if (comes_after(key, after)) keys.push_back(std::move(key));
  }
  const std::size_t kept = std::min(keys.size(), static_cast<std::size_t>(limit));
  std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(kept), keys.end(), newer);
  std::vector<std::int64_t> rowids;
  for (std::size_t i = 0; i < kept; ++i) rowids.push_back(keys[i].rowid);
  return records_in_order(db, rowids);
}

// Whether a row of the walk is a match: one of the rows the index gave (all of them gathered, or
// the index asked about the row), or for a row past its mark, its text; then whether its text holds
// the short terms, or it is one of the rows gathered as holding them. What is read text by text
// may be gathered in a pass over the table instead, and what the index is asked about row by row
// gathered from it; both in turns of their own, between the walk's turns.
class MatchCheck {
 public:
  // indexed: every match the index holds (complete), or none yet (the index is asked).
  MatchCheck(SearchPlan plan, std::vector<std::int64_t> imported, std::optional<std::vector<std::int64_t>> indexed)
      : plan_(std::move(plan)), imported_(std::move(imported)), indexed_(std::move(indexed)) {}

  // The connection of the turn the walk is in; its statements go with the turn.
  void begin_turn(Database& db) {
    db_ = &db;
    probe_.reset();
    text_of_.reset();
  }
  void end_turn() {
    probe_.reset();
    text_of_.reset();
    db_ = nullptr;
  }

  Result<bool> matches(std::int64_t rowid) {
    if (contains(imported_, rowid)) return true;
    auto indexed = in_index(rowid);
    if (!indexed || !*indexed || plan_.words.short_terms.empty()) return indexed;
    if (holding_short_terms_) return contains(*holding_short_terms_, rowid);
    auto text = text_of(rowid);
    if (!text) return std::unexpected(text.error());
    return *text && plan_.words.holds_short_terms(**text);
  }

  // The texts read so far, one row at a time.
  std::size_t text_checks() const { return text_checks_; }
  // Whether rows are still read text by text that a pass over the table could gather.
  bool reads_texts() const { return reads_short_terms() || reads_unindexed(); }
  // Whether the index was asked about so many rows that its matches are better gathered.
  bool wants_index_matches() const { return !indexed_ && probes_ >= kProbesBeforeGathering; }

  // What is read text by text, gathered in passes over the table, in turns: from now on each row is
  // looked up among them.
  Status gather_texts(ReadTurns& turns) {
    if (reads_unindexed()) {
      auto gathered = unindexed_matches(turns, plan_, -1);
      if (!gathered) return std::unexpected(gathered.error());
      unindexed_ = std::move(*gathered);
    }
    if (reads_short_terms()) {
      auto gathered = rows_holding_short_terms(turns, plan_, false, -1);
      if (!gathered) return std::unexpected(gathered.error());
      holding_short_terms_ = std::move(*gathered);
    }
    return {};
  }

  Status gather_index_matches(ReadTurns& turns) {
    auto all = index_matches(turns, plan_.index, plan_.query, -1);
    if (!all) return std::unexpected(all.error());
    indexed_ = std::move(*all);
    return {};
  }

  // Once what can still match is known and few: every row the search can still find, the imported
  // ones among them, ascending.
  Result<std::optional<std::vector<std::int64_t>>> few_candidates() {
    if (holding_short_terms_ && holding_short_terms_->size() + imported_.size() <= kLookedUpMatches) {
      std::vector<std::int64_t> candidates;
      for (const std::int64_t rowid : *holding_short_terms_) {
        auto indexed = in_index(rowid);
        if (!indexed) return std::unexpected(indexed.error());
        if (*indexed) candidates.push_back(rowid);
      }
      return std::optional(merged(std::move(candidates), imported_));
    }
    const bool all_known = !plan_.query.empty() && indexed_ && (!plan_.indexed_upto || unindexed_);
    if (all_known && indexed_->size() + (unindexed_ ? unindexed_->size() : 0) + imported_.size() <= kLookedUpMatches) {
      return std::optional(merged(merged(*indexed_, unindexed_.value_or(std::vector<std::int64_t>{})), imported_));
    }
    return std::optional<std::vector<std::int64_t>>();
  }

  const std::vector<std::int64_t>& imported() const { return imported_; }
  const SubstringSearch& words() const { return plan_.words; }

 private:
  bool reads_short_terms() const { return !plan_.words.short_terms.empty() && !holding_short_terms_; }
  bool reads_unindexed() const { return !plan_.query.empty() && plan_.indexed_upto && !unindexed_; }

  // The row's text, none when the row is gone. A row past the index is asked for twice in a row
  // (its indexed terms, then its short ones): it is read once.
  Result<std::optional<std::string>> text_of(std::int64_t rowid) {
    if (last_text_ && last_text_->first == rowid) return last_text_->second;
    if (!text_of_) {
      auto prepared = db_->prepare("SELECT text FROM transcriptions WHERE rowid = ?1");
      if (!prepared) return std::unexpected(prepared.error());
      text_of_.emplace(std::move(*prepared));
    }
    text_of_->reset();
    if (auto bound = text_of_->bind_int64(1, rowid); !bound) return std::unexpected(bound.error());
    auto found = text_of_->step();
    if (!found) return std::unexpected(found.error());
    ++text_checks_;
    last_text_.emplace(rowid, *found ? std::optional(database::text_form(*text_of_, 0)) : std::nullopt);
    return last_text_->second;
  }

  Result<bool> in_index(std::int64_t rowid) {
    if (plan_.query.empty()) return true;
    if (!plan_.holds(rowid)) {
      if (unindexed_) return contains(*unindexed_, rowid);
      auto text = text_of(rowid);
      if (!text) return std::unexpected(text.error());
      return *text && plan_.words.holds_indexed_terms(**text);
    }
    if (indexed_) return contains(*indexed_, rowid);
    if (!probe_) {
      auto prepared =
          db_->prepare(fmt::format("SELECT 1 FROM {0} WHERE {0} MATCH ?1 AND rowid = ?2", table_name(plan_.index)));
      if (!prepared) return std::unexpected(prepared.error());
      if (auto bound = prepared->bind_text(1, plan_.query); !bound) return std::unexpected(bound.error());
      probe_.emplace(std::move(*prepared));
    }
    probe_->reset();
    if (auto bound = probe_->bind_int64(2, rowid); !bound) return std::unexpected(bound.error());
    auto found = probe_->step();
    if (!found) return std::unexpected(found.error());
    ++probes_;
    return *found;
  }

  SearchPlan plan_;
  std::vector<std::int64_t> imported_;
  // The index's matches (up to its mark while it is filled), those of the rows past its mark, and
  // the rows holding the short terms; each none while it is read row by row.
  std::optional<std::vector<std::int64_t>> indexed_;
  std::optional<std::vector<std::int64_t>> unindexed_;
  std::optional<std::vector<std::int64_t>> holding_short_terms_;
  Database* db_ = nullptr;
  std::optional<Statement> probe_;
  std::optional<Statement> text_of_;
  std::optional<std::pair<std::int64_t, std::optional<std::string>>> last_text_;
  std::size_t probes_ = 0;
  std::size_t text_checks_ = 0;
};

// Where a walk stands between its turns.
struct Walk {
  // The last row handled: the next turn goes on just after it.
  std::optional<std::pair<StoredTime, std::int64_t>> from;
  std::vector<std::int64_t> hits;
  StoredTime last_hit_time;
  // The hits before the run of last_hit_time: the walk may not have met every row of that run yet.
  std::size_t hits_before_last_run = 0;
  std::size_t next_estimate = kTextChecksBeforeGathering;
};

// What a turn of the walk ended with.
struct WalkDone {};
struct TurnOver {};
struct GatherTexts {};
struct GatherIndex {};
using WalkStep = std::variant<WalkDone, TurnOver, GatherTexts, GatherIndex, std::vector<TranscriptionRecord>>;

// Whether reading the rest of the page text by text would cost more than a pass over the table,
// which reads a row about kWalkedRowCost times faster: the texts read so far say how many more rows
// the page needs.
Result<bool> pass_costs_less(Database& db, const Walk& walk, const MatchCheck& check, std::int32_t limit) {
  auto rows = database::query_int64(db, "SELECT COALESCE(MAX(rowid), 0) FROM transcriptions");
  if (!rows) return std::unexpected(rows.error());
  const std::size_t wanted =
      static_cast<std::size_t>(limit) - std::min(walk.hits.size(), static_cast<std::size_t>(limit));
  const std::size_t still_to_read = walk.hits.empty() ? std::numeric_limits<std::size_t>::max() / kWalkedRowCost
                                                      : wanted * check.text_checks() / walk.hits.size();
  return still_to_read * kWalkedRowCost > static_cast<std::size_t>(std::max<std::int64_t>(*rows, 0));
}

// One turn of the walk: rows by time from where it stands, each checked, until the page is full
// and the run of its last time complete, or the turn is over, or what the check reads is better
// gathered first (unless `gathering` is off: a walk against a deadline never starts a long pass);
// or, once the check knows the few rows that can still match, those looked up.
Result<WalkStep> walk_turn(Database& db, Walk& walk, MatchCheck& check, bool starred_only,
                           const std::optional<PageEnd>& after, std::int32_t limit, bool gathering) {
  auto rows = prepare_walk(db, starred_only, walk.from);
  if (!rows) return std::unexpected(rows.error());
  auto id_of = db.prepare("SELECT id FROM transcriptions WHERE rowid = ?1");
  if (!id_of) return std::unexpected(id_of.error());
  const std::optional<StoredTime> after_time =
      after ? std::optional(time_of_text(after->created_at)) : std::optional<StoredTime>();
  TurnClock clock;
  while (true) {
    auto row = rows->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return WalkDone{};
    auto rowid = rows->int64(0);
    if (!rowid) return std::unexpected(rowid.error());
    StoredTime created_at = read_time(*rows);
    if (walk.hits.size() >= static_cast<std::size_t>(limit) && created_at != walk.last_hit_time) return WalkDone{};
    bool skipped = false;
    if (after_time && created_at == *after_time) {
      // The one time the page's end shares: the ids say which rows come after it.
      id_of->reset();
      if (auto bound = id_of->bind_int64(1, *rowid); !bound) return std::unexpected(bound.error());
      auto present = id_of->step();
      if (!present) return std::unexpected(present.error());
      skipped = !*present || database::text_form(*id_of, 0) >= after->id;
    }
    bool gather = false;
    if (!skipped) {
      auto found = check.matches(*rowid);
      if (!found) return std::unexpected(found.error());
      if (gathering && check.reads_texts() && check.text_checks() >= walk.next_estimate) {
        walk.next_estimate *= 2;
        auto costs_less = pass_costs_less(db, walk, check, limit);
        if (!costs_less) return std::unexpected(costs_less.error());
        gather = *costs_less;
      }
      auto few = check.few_candidates();
      if (!few) return std::unexpected(few.error());
      if (*few) return looked_up_page(db, **few, check.imported(), check.words(), starred_only, after, limit);
      if (*found) {
        if (walk.hits.empty() || created_at != walk.last_hit_time) walk.hits_before_last_run = walk.hits.size();
        walk.hits.push_back(*rowid);
        walk.last_hit_time = created_at;
      }
    }
    walk.from.emplace(std::move(created_at), *rowid);
    if (gather) return GatherTexts{};
    if (gathering && check.wants_index_matches()) return GatherIndex{};
    if (clock.over()) return TurnOver{};
  }
}

// The hits of a walk cut short that are surely the first of the page: those before a run of equal
// times the walk may not have finished, whose unread rows could sort before them.
std::vector<std::int64_t> settled_hits(const Walk& walk) {
  if (walk.hits.empty() || !walk.from || walk.from->first != walk.last_hit_time) return walk.hits;
  return {walk.hits.begin(), walk.hits.begin() + static_cast<std::ptrdiff_t>(walk.hits_before_last_run)};
}

// The rows walked by time from the page's end, a turn at a time, each checked, until the page is
// full and the run of its last time is complete; or the few rows that can still match looked up.
// With a deadline, the walk gathers nothing and ends at the first turn over after the deadline with
// the hits it is sure of.
Result<PageSoFar> walked_page(ReadTurns& turns, MatchCheck& check, bool starred_only,
                              const std::optional<PageEnd>& after, std::int32_t limit,
                              std::optional<std::chrono::steady_clock::time_point> deadline) {
  Walk walk;
  if (after) walk.from.emplace(time_of_text(after->created_at), std::numeric_limits<std::int64_t>::max());
  bool complete = true;
  while (true) {
    auto step = in_turn(turns, [&](Database& db) {
      check.begin_turn(db);
      auto stepped = walk_turn(db, walk, check, starred_only, after, limit, !deadline);
      check.end_turn();
      return stepped;
    });
    if (!step) return std::unexpected(step.error());
    if (auto* page = std::get_if<std::vector<TranscriptionRecord>>(&*step)) return PageSoFar{std::move(*page)};
    if (std::holds_alternative<WalkDone>(*step)) break;
    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      walk.hits = settled_hits(walk);
      complete = false;
      break;
    }
    if (std::holds_alternative<GatherTexts>(*step)) {
      if (auto gathered = check.gather_texts(turns); !gathered) return std::unexpected(gathered.error());
    } else if (std::holds_alternative<GatherIndex>(*step)) {
      if (auto gathered = check.gather_index_matches(turns); !gathered) return std::unexpected(gathered.error());
    }
  }
  auto records = in_turn(turns, [&](Database& db) {
    auto records = records_in_order(db, walk.hits);
    if (records && records->size() > static_cast<std::size_t>(limit)) records->resize(static_cast<std::size_t>(limit));
    return records;
  });
  if (!records) return std::unexpected(records.error());
  return PageSoFar{std::move(*records), complete};
}

// What a search page reads in its first turn: its plan and, when that already answers, the page.
struct PageStart {
  std::optional<SearchPlan> plan;
  std::optional<std::vector<TranscriptionRecord>> page;
  std::vector<std::int64_t> imported;
  std::optional<std::vector<std::int64_t>> indexed;
};

// A page, whole or, with a deadline and an index of the search still being filled, as far as the
// walk got by then.
Result<PageSoFar> page_of(ReadTurns& turns, const LibraryView& view, const std::optional<PageEnd>& after,
                          std::int32_t limit, std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (limit <= 0) return PageSoFar{};
  auto first = in_turn(turns, [&](Database& db) -> Result<PageStart> {
    PageStart read;
    auto plan = plan_search(db, view.search);
    if (!plan) return std::unexpected(plan.error());
    if (!*plan) {
      auto page = unsearched_page(db, view.starred_only, after, limit);
      if (!page) return std::unexpected(page.error());
      read.page = std::move(*page);
      return read;
    }
    auto imported = imported_matches(db, **plan);
    if (!imported) return std::unexpected(imported.error());
    if (!(*plan)->query.empty()) {
      auto matches =
          index_matches_now(db, (*plan)->index, (*plan)->query, static_cast<std::int64_t>(kGatheredMatches) + 1);
      if (!matches) return std::unexpected(matches.error());
      // Past the mark of an index being filled, rows are read by their texts as the walk meets them.
      auto past = rows_past_index(db, **plan);
      if (!past) return std::unexpected(past.error());
      if (!*past && matches->size() + imported->size() <= kLookedUpMatches) {
        auto page = looked_up_page(db, merged(std::move(*matches), *imported), *imported, (*plan)->words,
                                   view.starred_only, after, limit);
        if (!page) return std::unexpected(page.error());
        read.page = std::move(*page);
        return read;
      }
      if (matches->size() <= kGatheredMatches) read.indexed = std::move(*matches);
    }
    read.plan = std::move(*plan);
    read.imported = std::move(*imported);
    return read;
  });
  if (!first) return std::unexpected(first.error());
  if (first->page) return PageSoFar{std::move(*first->page)};
  if (!first->plan->reads_texts()) deadline.reset();
  MatchCheck check(std::move(*first->plan), std::move(first->imported), std::move(first->indexed));
  return walked_page(turns, check, view.starred_only, after, limit, deadline);
}

}  // namespace

Result<std::vector<TranscriptionRecord>> library_page(ReadTurns& turns, const LibraryView& view,
                                                      const std::optional<PageEnd>& after, std::int32_t limit) {
  auto page = page_of(turns, view, after, limit, std::nullopt);
  if (!page) return std::unexpected(page.error());
  return std::move(page->records);
}

Result<PageSoFar> library_page_by(ReadTurns& turns, const LibraryView& view, const std::optional<PageEnd>& after,
                                  std::int32_t limit, std::chrono::steady_clock::time_point deadline) {
  return page_of(turns, view, after, limit, deadline);
}

Result<std::vector<TranscriptionRecord>> library_page(Database& db, const LibraryView& view,
                                                      const std::optional<PageEnd>& after, std::int32_t limit) {
  TurnsOn turns(db);
  return library_page(turns, view, after, limit);
}

Result<LibraryViewReader> LibraryViewReader::open(Database& db, const LibraryView& view) {
  LibraryViewReader reader;
  reader.view_ = view;
  auto plan = plan_search(db, view.search);
  if (!plan) return std::unexpected(plan.error());
  if (!*plan) {
    auto counted = library_count(db, view);
    if (!counted) return std::unexpected(counted.error());
    reader.total_ = counted->count;
    return reader;
  }
  reader.searched_ = true;
  TurnsOn turns(db);
  auto imported = imported_matches(db, **plan);
  if (!imported) return std::unexpected(imported.error());
  reader.imported_ = std::move(*imported);
  reader.words_ = (*plan)->words;
  if (!(*plan)->query.empty()) {
    auto matches = text_matches(turns, **plan, -1);
    if (!matches) return std::unexpected(matches.error());
    reader.matches_ = merged(std::move(*matches), reader.imported_);
    // Nothing to walk for: the library's rows need not be read at all.
    reader.done_ = reader.matches_->empty();
  }
  return reader;
}

Result<std::vector<TranscriptionRecord>> LibraryViewReader::next(Database& db, std::size_t count, std::size_t bytes) {
  if (done_) return std::vector<TranscriptionRecord>{};
  auto walk = prepare_walk(db, view_.starred_only, walked_);
  if (!walk) return std::unexpected(walk.error());
  auto read =
      db.prepare(fmt::format("SELECT {} FROM transcriptions WHERE rowid = ?1", database::kTranscriptionColumns));
  if (!read) return std::unexpected(read.error());
  std::vector<TranscriptionRecord> records;
  std::size_t taken = 0;
  std::optional<StoredTime> last_time;
  while (true) {
    auto row = walk->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) {
      done_ = true;
      break;
    }
    auto rowid = walk->int64(0);
    if (!rowid) return std::unexpected(rowid.error());
    StoredTime time = read_time(*walk);
    // A run of equal times stays in one piece, so that its rows can be put in id order.
    if ((records.size() >= count || taken >= bytes) && time != last_time) break;
    walked_.emplace(time, *rowid);
    last_time = std::move(time);
    if (searched_ && matches_ && !contains(*matches_, *rowid)) continue;
    read->reset();
    if (auto bound = read->bind_int64(1, *rowid); !bound) return std::unexpected(bound.error());
    auto present = read->step();
    if (!present) return std::unexpected(present.error());
    if (!*present) continue;
    TranscriptionRecord record = database::read_transcription_row_leniently(*read);
    if (searched_ && !contains(imported_, *rowid) && !words_.holds_short_terms(record.text)) continue;
    taken += record.text.size();
    records.push_back(std::move(record));
  }
  std::stable_sort(records.begin(), records.end(), [](const TranscriptionRecord& a, const TranscriptionRecord& b) {
    return a.created_at != b.created_at ? a.created_at > b.created_at : a.id > b.id;
  });
  return records;
}

}  // namespace ferrowhistle::library
