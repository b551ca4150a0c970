#include "services/library/library_pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "services/database/row_readers.h"
#include "services/library/rows.h"
#include "services/library/search.h"
#include "util/text_case.h"
#include "util/trim.h"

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

// The file name an imported recording is listed by, as the pages name it.
std::string imported_name(std::string_view source) {
  const std::string_view name = source.substr(kImportPrefix.size());
  return name.empty() ? std::string("Imported file") : std::string(name);
}

// Rowids (ascending) of imported recordings whose file name contains the search, without regard
// to case. Read from the index of imported rows, so the rest of the library is not looked at.
Result<std::vector<std::int64_t>> imported_matches(Database& db, std::string_view search) {
  const std::string needle = text::lowercase_full(text::trim_white_space(search));
  std::vector<std::int64_t> rowids;
  if (needle.empty()) return rowids;
  auto statement = db.prepare("SELECT rowid, source FROM transcriptions WHERE substr(source, 1, 5) = 'file:'");
  if (!statement) return std::unexpected(statement.error());
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto source = statement->text(1);
    if (!source || text::lowercase_full(imported_name(*source)).find(needle) == std::string::npos) continue;
    auto rowid = statement->int64(0);
    if (!rowid) return std::unexpected(rowid.error());
    rowids.push_back(*rowid);
  }
  std::sort(rowids.begin(), rowids.end());
  return rowids;
}

// Up to `most` rowids the full-text index finds, ascending; none for a search without words.
Result<std::vector<std::int64_t>> text_matches(Database& db, const std::string& query, std::int64_t most) {
  std::vector<std::int64_t> rowids;
  if (query.empty()) return rowids;
  auto statement = db.prepare("SELECT rowid FROM transcriptions_fts WHERE transcriptions_fts MATCH ?1 LIMIT ?2");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, query); !bound) return std::unexpected(bound.error());
  if (auto bound = statement->bind_int64(2, most); !bound) return std::unexpected(bound.error());
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto rowid = statement->int64(0);
    if (!rowid) return std::unexpected(rowid.error());
    rowids.push_back(*rowid);
  }
  return rowids;
}

bool contains(const std::vector<std::int64_t>& sorted, std::int64_t rowid) {
  return std::binary_search(sorted.begin(), sorted.end(), rowid);
}

// The rows of the view by time, newest first, with rowid after equal times: from the top, or
// from just after (time, rowid).
Result<Statement> prepare_walk(Database& db, bool starred_only,
                               const std::optional<std::pair<std::string, std::int64_t>>& from) {
  const std::string starred = starred_only ? "is_favorite != 0 AND " : "";
  auto statement =
      db.prepare(from ? fmt::format("SELECT rowid, created_at FROM transcriptions WHERE {}created_at <= ?1 AND "
                                    "(created_at < ?1 OR rowid < ?2) ORDER BY created_at DESC, rowid DESC",
                                    starred)
                      : fmt::format("SELECT rowid, created_at FROM transcriptions {} ORDER BY created_at DESC, "
                                    "rowid DESC",
                                    starred_only ? "WHERE is_favorite != 0" : ""));
  if (!statement) return std::unexpected(statement.error());
  if (from) {
    if (auto bound = statement->bind_text(1, from->first); !bound) return std::unexpected(bound.error());
    if (auto bound = statement->bind_int64(2, from->second); !bound) return std::unexpected(bound.error());
  }
  return statement;
}

// Reads the records of the rowids and puts them in the Library's order.
Result<std::vector<TranscriptionRecord>> records_in_order(Database& db, const std::vector<std::int64_t>& rowids) {
  auto statement = db.prepare(fmt::format("SELECT {} FROM transcriptions WHERE rowid = ?1", database::kTranscriptionColumns));
  if (!statement) return std::unexpected(statement.error());
  std::vector<TranscriptionRecord> records;
  records.reserve(rowids.size());
  for (const std::int64_t rowid : rowids) {
    statement->reset();
    if (auto bound = statement->bind_int64(1, rowid); !bound) return std::unexpected(bound.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;  // an index entry without its row
    auto record = database::read_transcription_row(*statement);
    if (!record) return std::unexpected(record.error());
    records.push_back(std::move(*record));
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
  if (after) where += fmt::format("{} created_at <= ?1 AND (created_at < ?1 OR id < ?2)", where.empty() ? " WHERE" : " AND");
  auto statement = db.prepare(fmt::format("SELECT {} FROM transcriptions{} ORDER BY created_at DESC, id DESC LIMIT ?3",
                                          database::kTranscriptionColumns, where));
  if (!statement) return std::unexpected(statement.error());
  if (after) {
    if (auto bound = statement->bind_text(1, after->created_at); !bound) return std::unexpected(bound.error());
    if (auto bound = statement->bind_text(2, after->id); !bound) return std::unexpected(bound.error());
  }
  if (auto bound = statement->bind_int64(3, limit); !bound) return std::unexpected(bound.error());
  return collect_rows(*statement, database::read_transcription_row);
}

// A few matches: each is looked up, and the newest after the page's end are kept.
Result<std::vector<TranscriptionRecord>> looked_up_page(Database& db, const std::vector<std::int64_t>& matches,
                                                        bool starred_only, const std::optional<PageEnd>& after,
                                                        std::int32_t limit) {
  auto lookup = db.prepare("SELECT created_at, id, is_favorite FROM transcriptions WHERE rowid = ?1");
  if (!lookup) return std::unexpected(lookup.error());
  std::vector<RowKey> keys;
  for (const std::int64_t rowid : matches) {
    lookup->reset();
    if (auto bound = lookup->bind_int64(1, rowid); !bound) return std::unexpected(bound.error());
    auto row = lookup->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;
    if (starred_only && lookup->column_type(2) == database::ColumnType::Integer && *lookup->int64(2) == 0) continue;
    auto created_at = lookup->text(0);
    auto id = lookup->text(1);
    if (!created_at || !id) continue;
    RowKey key{rowid, std::move(*created_at), std::move(*id)};
    if (comes_after(key, after)) keys.push_back(std::move(key));
  }
  const std::size_t kept = std::min(keys.size(), static_cast<std::size_t>(limit));
  std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(kept), keys.end(), newer);
  std::vector<std::int64_t> rowids;
  for (std::size_t i = 0; i < kept; ++i) rowids.push_back(keys[i].rowid);
  return records_in_order(db, rowids);
}

// Whether a row of the walk is a match: one of the gathered rowids, or, while they are not all
// gathered, what the full-text index says of the row.
class MatchCheck {
 public:
  // gathered: every match (complete) or none yet (the index is asked).
  MatchCheck(Database& db, std::string query, std::vector<std::int64_t> imported,
             std::optional<std::vector<std::int64_t>> gathered)
      : db_(db), query_(std::move(query)), imported_(std::move(imported)), gathered_(std::move(gathered)) {}

  Result<bool> matches(std::int64_t rowid) {
    if (contains(imported_, rowid)) return true;
    if (gathered_) return contains(*gathered_, rowid);
    if (!probe_) {
      auto prepared = db_.prepare("SELECT 1 FROM transcriptions_fts WHERE transcriptions_fts MATCH ?1 AND rowid = ?2");
      if (!prepared) return std::unexpected(prepared.error());
      if (auto bound = prepared->bind_text(1, query_); !bound) return std::unexpected(bound.error());
      probe_.emplace(std::move(*prepared));
    }
    probe_->reset();
    if (auto bound = probe_->bind_int64(2, rowid); !bound) return std::unexpected(bound.error());
    auto found = probe_->step();
    if (!found) return std::unexpected(found.error());
    if (++probes_ == kProbesBeforeGathering) {
      auto all = text_matches(db_, query_, -1);
      if (!all) return std::unexpected(all.error());
      gathered_ = std::move(*all);
    }
    return *found;
  }

 private:
  Database& db_;
  std::string query_;
  std::vector<std::int64_t> imported_;
  std::optional<std::vector<std::int64_t>> gathered_;
  std::optional<Statement> probe_;
  std::size_t probes_ = 0;
};

// The rows walked by time from the page's end, each checked, until the page is full and the run of
// its last time is complete.
Result<std::vector<TranscriptionRecord>> walked_page(Database& db, MatchCheck& check, bool starred_only,
                                                     const std::optional<PageEnd>& after, std::int32_t limit) {
  std::optional<std::pair<std::string, std::int64_t>> from;
  if (after) from.emplace(after->created_at, std::numeric_limits<std::int64_t>::max());
  auto walk = prepare_walk(db, starred_only, from);
  if (!walk) return std::unexpected(walk.error());
  auto id_of = db.prepare("SELECT id FROM transcriptions WHERE rowid = ?1");
  if (!id_of) return std::unexpected(id_of.error());

  std::vector<std::int64_t> hits;
  std::string last_hit_time;
  while (true) {
    auto row = walk->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto rowid = walk->int64(0);
    auto created_at = walk->text(1);
    if (!rowid) return std::unexpected(rowid.error());
    if (!created_at) continue;
    if (hits.size() >= static_cast<std::size_t>(limit) && *created_at != last_hit_time) break;
    if (after && *created_at == after->created_at) {
      // The one time the page's end shares: the ids say which rows come after it.
      id_of->reset();
      if (auto bound = id_of->bind_int64(1, *rowid); !bound) return std::unexpected(bound.error());
      auto present = id_of->step();
      if (!present) return std::unexpected(present.error());
      auto id = *present ? id_of->text(0) : Result<std::string>(std::string());
      if (!id || *id >= after->id) continue;
    }
    auto found = check.matches(*rowid);
    if (!found) return std::unexpected(found.error());
    if (!*found) continue;
    hits.push_back(*rowid);
    last_hit_time = std::move(*created_at);
  }
  auto records = records_in_order(db, hits);
  if (records && records->size() > static_cast<std::size_t>(limit)) records->resize(static_cast<std::size_t>(limit));
  return records;
}

// A prefix search: asking the index about one row would read every entry of every word the prefix
// begins. The query holds only quoted strings, so a quote followed by a star ends a prefix.
bool has_prefix(std::string_view query) { return query.find("\"*") != std::string_view::npos; }

std::vector<std::int64_t> merged(std::vector<std::int64_t> matches, const std::vector<std::int64_t>& imported) {
  matches.insert(matches.end(), imported.begin(), imported.end());
  std::sort(matches.begin(), matches.end());
  matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
  return matches;
}

}  // namespace

Result<std::vector<TranscriptionRecord>> library_page(Database& db, const LibraryView& view,
                                                      const std::optional<PageEnd>& after, std::int32_t limit) {
  if (limit <= 0) return std::vector<TranscriptionRecord>{};
  if (text::trim_white_space(view.search).empty()) return unsearched_page(db, view.starred_only, after, limit);

  const std::string query = fts_query_from_text(view.search);
  auto imported = imported_matches(db, view.search);
  if (!imported) return std::unexpected(imported.error());
  auto matches = text_matches(db, query, static_cast<std::int64_t>(kGatheredMatches) + 1);
  if (!matches) return std::unexpected(matches.error());
  if (matches->size() + imported->size() <= kLookedUpMatches) {
    return looked_up_page(db, merged(std::move(*matches), *imported), view.starred_only, after, limit);
  }
  std::optional<std::vector<std::int64_t>> gathered;
  if (matches->size() <= kGatheredMatches) {
    gathered = std::move(*matches);
  } else if (has_prefix(query)) {
    auto all = text_matches(db, query, -1);
    if (!all) return std::unexpected(all.error());
    gathered = std::move(*all);
  }
  MatchCheck check(db, query, std::move(*imported), std::move(gathered));
  return walked_page(db, check, view.starred_only, after, limit);
}

Result<LibraryViewReader> LibraryViewReader::open(Database& db, const LibraryView& view) {
  LibraryViewReader reader;
  reader.view_ = view;
  if (text::trim_white_space(view.search).empty()) {
    auto counted = database::query_int64(
        db, view.starred_only ? "SELECT COUNT(*) FROM transcriptions WHERE is_favorite != 0"
                              : "SELECT COUNT(*) FROM transcriptions");
    if (!counted) return std::unexpected(counted.error());
    reader.total_ = *counted;
    return reader;
  }
  auto matches = text_matches(db, fts_query_from_text(view.search), -1);
  if (!matches) return std::unexpected(matches.error());
  auto imported = imported_matches(db, view.search);
  if (!imported) return std::unexpected(imported.error());
  reader.matches_ = merged(std::move(*matches), *imported);
  // Nothing to walk for: the library's rows need not be read at all.
  reader.done_ = reader.matches_.empty();
  return reader;
}

Result<std::vector<TranscriptionRecord>> LibraryViewReader::next(Database& db, std::size_t count, std::size_t bytes) {
  if (done_) return std::vector<TranscriptionRecord>{};
  const bool searched = !text::trim_white_space(view_.search).empty();
  auto walk = prepare_walk(db, view_.starred_only, walked_);
  if (!walk) return std::unexpected(walk.error());
  auto read = db.prepare(fmt::format("SELECT {} FROM transcriptions WHERE rowid = ?1", database::kTranscriptionColumns));
  if (!read) return std::unexpected(read.error());
  std::vector<TranscriptionRecord> records;
  std::size_t taken = 0;
  std::string last_time;
  while (true) {
    auto row = walk->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) {
      done_ = true;
      break;
    }
    auto rowid = walk->int64(0);
    auto created_at = walk->text(1);
    if (!rowid) return std::unexpected(rowid.error());
    std::string time = created_at ? std::move(*created_at) : std::string();
    // A run of equal times stays in one piece, so that its rows can be put in id order.
    if ((records.size() >= count || taken >= bytes) && time != last_time) break;
    walked_.emplace(time, *rowid);
    last_time = std::move(time);
    if (searched && !contains(matches_, *rowid)) continue;
    read->reset();
    if (auto bound = read->bind_int64(1, *rowid); !bound) return std::unexpected(bound.error());
    auto present = read->step();
    if (!present) return std::unexpected(present.error());
    if (!*present) continue;
    auto record = database::read_transcription_row(*read);
    if (!record) return std::unexpected(record.error());
    taken += record->text.size();
    records.push_back(std::move(*record));
  }
  std::stable_sort(records.begin(), records.end(), [](const TranscriptionRecord& a, const TranscriptionRecord& b) {
    return a.created_at != b.created_at ? a.created_at > b.created_at : a.id > b.id;
  });
  return records;
}

}  // namespace ferrowhistle::library
