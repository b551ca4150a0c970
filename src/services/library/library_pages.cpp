#include "services/library/library_pages.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "services/database/lenient_rows.h"
#include "services/database/row_readers.h"
#include "services/library/rows.h"
#include "services/library/substring_index.h"
#include "services/library/substring_search.h"
#include "util/text_case.h"

namespace ferrowhistle::library {
namespace {

using database::Statement;

constexpr std::string_view kImportPrefix = "file:";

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

// How a search finds its rows: what an index says (none asked when query is empty: every row may
// match), then the terms too short for it, checked in each row's text. An imported recording whose
// file name holds the search matches whatever its text.
struct SearchPlan {
  std::string index;
  std::string query;
  SubstringSearch words;
  // While the index is being filled: the rowid up to which it holds every row. The rows after it are
  // matched by their texts.
  std::optional<std::int64_t> indexed_upto;
  // The query of the index of one and two characters, which gives the rows holding the short terms;
  // empty until that index is complete.
  std::string short_query;
};

bool held_by_index(const SearchPlan& plan, std::int64_t rowid) {
  return !plan.indexed_upto || rowid <= *plan.indexed_upto;
}

// The file name an imported recording is listed by, as the pages name it.
std::string imported_name(std::string_view source) {
  const std::string_view name = source.substr(kImportPrefix.size());
  return name.empty() ? std::string("Imported file") : std::string(name);
}

// Whether an imported recording's file name holds every term of the search, without regard to case.
bool name_matches(const SearchPlan& plan, std::string_view name) {
  const std::string folded = text::lowercase_each_char(name);
  const auto holds = [&](const std::string& term) { return folded.find(term) != std::string::npos; };
  return std::all_of(plan.words.indexed.begin(), plan.words.indexed.end(), holds) &&
         std::all_of(plan.words.short_terms.begin(), plan.words.short_terms.end(), holds);
}

// Rowids (ascending) of imported recordings whose file name holds the search. Read from the index
// of imported rows, so the rest of the library is not looked at.
Result<std::vector<std::int64_t>> imported_matches(Database& db, const SearchPlan& plan) {
  std::vector<std::int64_t> rowids;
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
  std::sort(rowids.begin(), rowids.end());
  return rowids;
}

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
  std::vector<std::string> checks;
  for (std::size_t i = 0; i < count; ++i) checks.push_back(fmt::format("fw_holds_term(text, ?{})", first + i));
  return fmt::format("{}", fmt::join(checks, " AND "));
}

database::Status bind_terms(Statement& statement, const std::vector<std::string>& terms, std::size_t first) {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (auto bound = statement.bind_text(static_cast<int>(first + i), terms[i]); !bound) return bound;
  }
  return {};
}

// Rowids, ascending, of the rows the statement gives in its first column.
Result<std::vector<std::int64_t>> rowids_of(Statement& statement) {
  auto rowids = collect_rows(statement, [](const Statement& row) { return row.int64(0); });
  if (rowids) std::sort(rowids->begin(), rowids->end());
  return rowids;
}

// Up to `most` rows (all for -1) of the view whose text holds every term, in one pass over the
// table.
Result<std::vector<std::int64_t>> rows_holding(Database& db, const std::vector<std::string>& terms, bool starred_only,
                                               std::int64_t most) {
  const std::string starred = starred_only ? "is_favorite != 0 AND " : "";
  auto scan = db.prepare(fmt::format("SELECT rowid FROM transcriptions WHERE {}{} LIMIT ?{}", starred,
                                     holds_terms(terms.size(), 1), terms.size() + 1));
  if (!scan) return std::unexpected(scan.error());
  if (auto bound = bind_terms(*scan, terms, 1); !bound) return std::unexpected(bound.error());
  if (auto bound = scan->bind_int64(static_cast<int>(terms.size() + 1), most); !bound)
    return std::unexpected(bound.error());
  return rowids_of(*scan);
}

// Up to `most` rowids the index finds, ascending; none for a search without words. While the index
// is being filled, the rows it does not hold yet are found by their texts, in one pass over them.
Result<std::vector<std::int64_t>> text_matches(Database& db, const SearchPlan& plan, std::int64_t most) {
  std::vector<std::int64_t> rowids;
  const std::string& query = plan.query;
  if (query.empty()) return rowids;
  auto statement = db.prepare(fmt::format("SELECT rowid FROM {0} WHERE {0} MATCH ?1 LIMIT ?2", plan.index));
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, query); !bound) return std::unexpected(bound.error());
  if (auto bound = statement->bind_int64(2, most); !bound) return std::unexpected(bound.error());
  if (auto read = append_rowids(*statement, rowids); !read) return std::unexpected(read.error());
  if (!plan.indexed_upto || (most >= 0 && std::cmp_greater_equal(rowids.size(), most))) return rowids;

  const auto& terms = plan.words.indexed;
  const std::string checks = terms.empty() ? "" : " AND " + holds_terms(terms.size(), 3);
  auto scan = db.prepare("SELECT rowid FROM transcriptions WHERE rowid > ?1" + checks + " ORDER BY rowid LIMIT ?2");
  if (!scan) return std::unexpected(scan.error());
  if (auto bound = scan->bind_int64(1, *plan.indexed_upto); !bound) return std::unexpected(bound.error());
  const std::int64_t left = most < 0 ? -1 : most - static_cast<std::int64_t>(rowids.size());
  if (auto bound = scan->bind_int64(2, left); !bound) return std::unexpected(bound.error());
  if (auto bound = bind_terms(*scan, terms, 3); !bound) return std::unexpected(bound.error());
  if (auto read = append_rowids(*scan, rowids); !read) return std::unexpected(read.error());
  return rowids;
}

bool contains(const std::vector<std::int64_t>& sorted, std::int64_t rowid) {
  return std::binary_search(sorted.begin(), sorted.end(), rowid);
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

std::vector<std::int64_t> merged(std::vector<std::int64_t> matches, const std::vector<std::int64_t>& imported) {
  matches.insert(matches.end(), imported.begin(), imported.end());
  std::sort(matches.begin(), matches.end());
  matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
  return matches;
}

// Whether a row of the walk is a match: one of the gathered rowids, or, while they are not all
// gathered, what the index says of the row; then whether its text holds the short terms.
class MatchCheck {
 public:
  // gathered: every match (complete) or none yet (the index is asked).
  MatchCheck(Database& db, SearchPlan plan, std::vector<std::int64_t> imported,
             std::optional<std::vector<std::int64_t>> gathered)
      : db_(db), plan_(std::move(plan)), imported_(std::move(imported)), gathered_(std::move(gathered)) {}

  Result<bool> matches(std::int64_t rowid) {
    if (contains(imported_, rowid)) return true;
    auto indexed = in_index(rowid);
    if (!indexed || !*indexed || plan_.words.short_terms.empty()) return indexed;
    if (holding_short_terms_) return contains(*holding_short_terms_, rowid);
    ++text_checks_;
    auto text = text_of(rowid);
    if (!text) return std::unexpected(text.error());
    return *text && plan_.words.holds_short_terms(**text);
  }

  // The texts read so far, one row at a time.
  std::size_t text_checks() const { return holding_short_terms_ ? 0 : text_checks_; }

  // The rows holding the short terms, gathered in one pass over the table: from now on each row is
  // looked up among them.
  database::Status gather_short_terms() {
    auto gathered = rows_holding_short_terms();
    if (!gathered) return std::unexpected(gathered.error());
    holding_short_terms_ = std::move(*gathered);
    return {};
  }

  // Once the rows holding the short terms are gathered and few: every row the search can still
  // find, the imported ones among them, ascending.
  Result<std::optional<std::vector<std::int64_t>>> few_candidates() {
    if (!holding_short_terms_ || holding_short_terms_->size() + imported_.size() > kLookedUpMatches) {
      return std::optional<std::vector<std::int64_t>>();
    }
    std::vector<std::int64_t> candidates;
    for (const std::int64_t rowid : *holding_short_terms_) {
      auto indexed = in_index(rowid);
      if (!indexed) return std::unexpected(indexed.error());
      if (*indexed) candidates.push_back(rowid);
    }
    return std::optional(merged(std::move(candidates), imported_));
  }

  const std::vector<std::int64_t>& imported() const { return imported_; }
  const SubstringSearch& words() const { return plan_.words; }

 private:
  // The rowids, ascending, of the rows whose text holds the short terms: from their index, or else
  // one pass over the table in its stored order, which costs less than reading the rows' texts in
  // time order one by one.
  Result<std::vector<std::int64_t>> rows_holding_short_terms() {
    if (!plan_.short_query.empty()) {
      SearchPlan short_plan;
      short_plan.index = "transcriptions_short";
      short_plan.query = plan_.short_query;
      return text_matches(db_, short_plan, -1);
    }
    return rows_holding(db_, plan_.words.short_terms, false, -1);
  }

  // The row's text, none when the row is gone. A row past the index is asked for twice in a row
  // (its indexed terms, then its short ones): it is read once.
  Result<std::optional<std::string>> text_of(std::int64_t rowid) {
    if (last_text_ && last_text_->first == rowid) return last_text_->second;
    if (!text_of_) {
      auto prepared = db_.prepare("SELECT text FROM transcriptions WHERE rowid = ?1");
      if (!prepared) return std::unexpected(prepared.error());
      text_of_.emplace(std::move(*prepared));
    }
    text_of_->reset();
    if (auto bound = text_of_->bind_int64(1, rowid); !bound) return std::unexpected(bound.error());
    auto found = text_of_->step();
    if (!found) return std::unexpected(found.error());
    last_text_.emplace(rowid, *found ? std::optional(database::text_form(*text_of_, 0)) : std::nullopt);
    return last_text_->second;
  }

  Result<bool> in_index(std::int64_t rowid) {
    if (plan_.query.empty()) return true;
    if (gathered_) return contains(*gathered_, rowid);
    if (!held_by_index(plan_, rowid)) {
      auto text = text_of(rowid);
      if (!text) return std::unexpected(text.error());
      return *text && plan_.words.holds_indexed_terms(**text);
    }
    if (!probe_) {
      auto prepared = db_.prepare(fmt::format("SELECT 1 FROM {0} WHERE {0} MATCH ?1 AND rowid = ?2", plan_.index));
      if (!prepared) return std::unexpected(prepared.error());
      if (auto bound = prepared->bind_text(1, plan_.query); !bound) return std::unexpected(bound.error());
      probe_.emplace(std::move(*prepared));
    }
    probe_->reset();
    if (auto bound = probe_->bind_int64(2, rowid); !bound) return std::unexpected(bound.error());
    auto found = probe_->step();
    if (!found) return std::unexpected(found.error());
    if (++probes_ == kProbesBeforeGathering) {
      auto all = text_matches(db_, plan_, -1);
      if (!all) return std::unexpected(all.error());
      gathered_ = std::move(*all);
    }
    return *found;
  }

  Database& db_;
  SearchPlan plan_;
  std::vector<std::int64_t> imported_;
  std::optional<std::vector<std::int64_t>> gathered_;
  std::optional<Statement> probe_;
  std::optional<Statement> text_of_;
  std::optional<std::pair<std::int64_t, std::optional<std::string>>> last_text_;
  std::size_t probes_ = 0;
  std::optional<std::vector<std::int64_t>> holding_short_terms_;
  std::size_t text_checks_ = 0;
};

// The rows walked by time from the page's end, each checked, until the page is full and the run of
// its last time is complete; or, once the check knows the few rows that can still match, those
// looked up instead of walking on.
Result<std::vector<TranscriptionRecord>> walked_page(Database& db, MatchCheck& check, bool starred_only,
                                                     const std::optional<PageEnd>& after, std::int32_t limit) {
  std::optional<std::pair<StoredTime, std::int64_t>> from;
  if (after) from.emplace(time_of_text(after->created_at), std::numeric_limits<std::int64_t>::max());
  auto walk = prepare_walk(db, starred_only, from);
  if (!walk) return std::unexpected(walk.error());
  auto id_of = db.prepare("SELECT id FROM transcriptions WHERE rowid = ?1");
  if (!id_of) return std::unexpected(id_of.error());

  std::vector<std::int64_t> hits;
  StoredTime last_hit_time;
  std::size_t next_estimate = kTextChecksBeforeGathering;
  while (true) {
    auto row = walk->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto rowid = walk->int64(0);
    if (!rowid) return std::unexpected(rowid.error());
    StoredTime created_at = read_time(*walk);
    if (hits.size() >= static_cast<std::size_t>(limit) && created_at != last_hit_time) break;
    if (after && created_at == time_of_text(after->created_at)) {
      // The one time the page's end shares: the ids say which rows come after it.
      id_of->reset();
      if (auto bound = id_of->bind_int64(1, *rowid); !bound) return std::unexpected(bound.error());
      auto present = id_of->step();
      if (!present) return std::unexpected(present.error());
      if (!*present || database::text_form(*id_of, 0) >= after->id) continue;
    }
    auto found = check.matches(*rowid);
    if (!found) return std::unexpected(found.error());
    if (check.text_checks() >= next_estimate) {
      // The texts read so far say how many more rows the page needs; a pass over the table costs
      // about as much as reading kWalkedRowCost times fewer texts by time.
      next_estimate *= 2;
      auto rows = database::query_int64(db, "SELECT COALESCE(MAX(rowid), 0) FROM transcriptions");
      if (!rows) return std::unexpected(rows.error());
      const std::size_t wanted =
          static_cast<std::size_t>(limit) - std::min(hits.size(), static_cast<std::size_t>(limit));
      const std::size_t still_to_read = hits.empty() ? std::numeric_limits<std::size_t>::max() / kWalkedRowCost
                                                     : wanted * check.text_checks() / hits.size();
      if (still_to_read * kWalkedRowCost > static_cast<std::size_t>(std::max<std::int64_t>(*rows, 0))) {
        if (auto gathered = check.gather_short_terms(); !gathered) return std::unexpected(gathered.error());
      }
    }
    auto few = check.few_candidates();
    if (!few) return std::unexpected(few.error());
    if (*few) return looked_up_page(db, **few, check.imported(), check.words(), starred_only, after, limit);
    if (!*found) continue;
    hits.push_back(*rowid);
    last_hit_time = std::move(created_at);
  }
  auto records = records_in_order(db, hits);
  if (records && records->size() > static_cast<std::size_t>(limit)) records->resize(static_cast<std::size_t>(limit));
  return records;
}

// How the search for text anywhere is answered: from the index of three characters, and one and
// two characters from their own index once that is complete. While the index of three is being
// filled, the rows it does not hold yet are read. None when it asks for nothing (blank, or only
// stars and quotes).
Result<std::optional<SearchPlan>> plan_search(Database& db, std::string_view search) {
  SearchPlan plan;
  plan.words = substring_search(search);
  if (plan.words.empty()) return std::nullopt;
  auto short_complete = short_index_complete(db);
  if (!short_complete) return std::unexpected(short_complete.error());
  if (*short_complete) plan.short_query = plan.words.short_query();
  // One and two characters alone are asked of their own index; with longer terms, of the index of
  // three, and the rows holding the short ones gathered from theirs when the walk needs them.
  const bool short_only = plan.words.indexed.empty() && !plan.short_query.empty();
  plan.index = short_only ? "transcriptions_short" : "transcriptions_substring";
  plan.query = short_only ? plan.short_query : plan.words.index_query();
  if (!short_only) {
    auto upto = text_index_filled_upto(db, TextIndex::Substring);
    if (!upto) return std::unexpected(upto.error());
    plan.indexed_upto = *upto;
  }
  return plan;
}

}  // namespace

Result<std::vector<TranscriptionRecord>> library_page(Database& db, const LibraryView& view,
                                                      const std::optional<PageEnd>& after, std::int32_t limit) {
  if (limit <= 0) return std::vector<TranscriptionRecord>{};
  auto plan = plan_search(db, view.search);
  if (!plan) return std::unexpected(plan.error());
  if (!*plan) return unsearched_page(db, view.starred_only, after, limit);

  auto imported = imported_matches(db, **plan);
  if (!imported) return std::unexpected(imported.error());
  std::optional<std::vector<std::int64_t>> gathered;
  if (!(*plan)->query.empty()) {
    auto matches = text_matches(db, **plan, static_cast<std::int64_t>(kGatheredMatches) + 1);
    if (!matches) return std::unexpected(matches.error());
    if (matches->size() + imported->size() <= kLookedUpMatches) {
      return looked_up_page(db, merged(std::move(*matches), *imported), *imported, (*plan)->words, view.starred_only,
                            after, limit);
    }
    if (matches->size() <= kGatheredMatches) gathered = std::move(*matches);
  }
  MatchCheck check(db, std::move(**plan), std::move(*imported), std::move(gathered));
  return walked_page(db, check, view.starred_only, after, limit);
}

namespace {

std::vector<std::int64_t> both(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  std::vector<std::int64_t> common;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
  return common;
}

// The rows of a view without a search: the table's own count, or the starred index's.
Result<std::int64_t> count_every_row(Database& db, bool starred_only) {
  return database::query_int64(db, starred_only ? "SELECT COUNT(*) FROM transcriptions WHERE is_favorite != 0"
                                                : "SELECT COUNT(*) FROM transcriptions");
}

}  // namespace

Result<ViewCount> library_count(Database& db, const LibraryView& view, std::int64_t most) {
  auto plan = plan_search(db, view.search);
  if (!plan) return std::unexpected(plan.error());
  if (!*plan) {
    auto counted = count_every_row(db, view.starred_only);
    if (!counted) return std::unexpected(counted.error());
    return ViewCount{*counted, true};
  }
  const SearchPlan& search = **plan;
  auto imported = imported_matches(db, search);
  if (!imported) return std::unexpected(imported.error());
  // The rows found, and those whose text is still to be checked for the short terms.
  std::vector<std::int64_t> found;
  std::vector<std::int64_t> unchecked;
  bool cut = false;
  if (search.query.empty()) {
    // Short terms alone while their index is filled: one pass over the table.
    auto rows = rows_holding(db, search.words.short_terms, view.starred_only, most + 1);
    if (!rows) return std::unexpected(rows.error());
    cut = static_cast<std::int64_t>(rows->size()) > most;
    found = std::move(*rows);
  } else {
    auto matches = text_matches(db, search, -1);
    if (!matches) return std::unexpected(matches.error());
    std::sort(matches->begin(), matches->end());
    const bool short_terms_too = !search.words.short_terms.empty() && search.index != "transcriptions_short";
    if (!short_terms_too) {
      found = std::move(*matches);
    } else if (search.short_query.empty()) {
      unchecked = std::move(*matches);
    } else {
      SearchPlan short_plan;
      short_plan.index = "transcriptions_short";
      short_plan.query = search.short_query;
      auto holding = text_matches(db, short_plan, -1);
      if (!holding) return std::unexpected(holding.error());
      std::sort(holding->begin(), holding->end());
      found = both(*matches, *holding);
    }
  }
  found = merged(std::move(found), *imported);
  if (view.starred_only) {
    auto statement = db.prepare("SELECT rowid FROM transcriptions WHERE is_favorite != 0");
    if (!statement) return std::unexpected(statement.error());
    auto starred = rowids_of(*statement);
    if (!starred) return std::unexpected(starred.error());
    found = both(found, *starred);
    unchecked = both(unchecked, *starred);
  }
  auto count = static_cast<std::int64_t>(found.size());
  if (cut) return ViewCount{most, false};

  auto text_of = db.prepare("SELECT text FROM transcriptions WHERE rowid = ?1");
  if (!text_of) return std::unexpected(text_of.error());
  for (const std::int64_t rowid : unchecked) {
    if (contains(found, rowid)) continue;
    if (count > most) return ViewCount{most, false};
    text_of->reset();
    if (auto bound = text_of->bind_int64(1, rowid); !bound) return std::unexpected(bound.error());
    auto row = text_of->step();
    if (!row) return std::unexpected(row.error());
    if (*row && search.words.holds_short_terms(database::text_form(*text_of, 0))) ++count;
  }
  return ViewCount{count, true};
}

Result<LibraryViewReader> LibraryViewReader::open(Database& db, const LibraryView& view) {
  LibraryViewReader reader;
  reader.view_ = view;
  auto plan = plan_search(db, view.search);
  if (!plan) return std::unexpected(plan.error());
  if (!*plan) {
    auto counted = count_every_row(db, view.starred_only);
    if (!counted) return std::unexpected(counted.error());
    reader.total_ = *counted;
    return reader;
  }
  reader.searched_ = true;
  auto imported = imported_matches(db, **plan);
  if (!imported) return std::unexpected(imported.error());
  reader.imported_ = std::move(*imported);
  reader.words_ = (*plan)->words;
  if (!(*plan)->query.empty()) {
    auto matches = text_matches(db, **plan, -1);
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
