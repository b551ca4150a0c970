#pragma once
// The Library's records a page at a time, newest first (created_at, then id, both descending): all
// of them, the starred ones, or those its search finds, each page beginning where the last one
// ended, so that no page costs more for lying deep in a large library.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"
#include "services/library/library_count.h"
#include "services/library/library_view.h"
#include "services/library/read_turns.h"
#include "services/library/substring_search.h"

namespace ferrowhistle::library {

using database::Database;
using database::Result;
using database::TranscriptionRecord;

// How a search finds a page. Up to kLookedUpMatches matches are looked up and sorted by time. Up
// to kGatheredMatches are gathered from the full-text index, and the rows are walked by time from
// the page's end until the page is full, each checked against them. With more, the walk asks the
// index about each row instead, which fills a page after about limit × rows ÷ matches rows, unless
// it asked kProbesBeforeGathering times already (the matches lie far back): then every match is
// gathered. While the index is being filled, the rows past its mark are checked by their texts as
// the walk meets them.
inline constexpr std::size_t kLookedUpMatches = 500;
inline constexpr std::size_t kGatheredMatches = 20'000;
inline constexpr std::size_t kProbesBeforeGathering = 5'000;
// A search with terms too short for the index, or while the index is filled, reads the text of each
// row it walks that the index cannot answer for. After this many (and again after twice as many...),
// it estimates from the matches found so far how many more rows the page needs; when reading them
// would cost more than one pass over the table, which reads a row about kWalkedRowCost times faster,
// the rows holding the terms are gathered in that pass instead (in turns), and when they are few
// the page is made of them as of looked-up matches.
inline constexpr std::size_t kTextChecksBeforeGathering = 2'000;
inline constexpr std::size_t kWalkedRowCost = 10;

// Where a page ended: the created_at and id of its last record.
struct PageEnd {
  std::string created_at;
  std::string id;

  friend bool operator==(const PageEnd&, const PageEnd&) = default;
};

// A row's created_at as stored: a damaged row may hold a number there, which sorts after every
// text, and a walk goes on from it exactly.
struct StoredTime {
  database::ColumnType type = database::ColumnType::Text;
  std::string text;
  std::int64_t integer = 0;
  double real = 0.0;

  friend bool operator==(const StoredTime&, const StoredTime&) = default;
};

// Up to limit records of the view after `after` (from the newest without it), read in turns: a
// search that has many rows to read lets other pages be read between its turns.
Result<std::vector<TranscriptionRecord>> library_page(ReadTurns& turns, const LibraryView& view,
                                                      const std::optional<PageEnd>& after, std::int32_t limit);
Result<std::vector<TranscriptionRecord>> library_page(Database& db, const LibraryView& view,
                                                      const std::optional<PageEnd>& after, std::int32_t limit);

// A page that may have been answered before the whole of it was found.
struct PageSoFar {
  std::vector<TranscriptionRecord> records;
  // False: the deadline came first. The records are then true matches, the first of the page in its
  // order, and more may follow them.
  bool complete = true;
};

// The same page, within `deadline` while an index the search needs is still being filled (its rows
// are then read text by text, and gathering them would mean a long pass over the library): the rows
// are walked newest first until the page is full or the deadline passes, a turn at a time. With its
// indexes complete, the page is read as above, whole.
Result<PageSoFar> library_page_by(ReadTurns& turns, const LibraryView& view, const std::optional<PageEnd>& after,
                                  std::int32_t limit, std::chrono::steady_clock::time_point deadline);

// Every record of a view in the same order, in pieces, for a reader that lets the database go
// between them: a search's matches are gathered once, when it opens, and the rows are then walked
// in order, so that the whole view costs one pass over the library.
class LibraryViewReader {
 public:
  static Result<LibraryViewReader> open(Database& db, const LibraryView& view);

  // The next records, or none at the end: `count` of them, or fewer once their texts reach `bytes`,
  // so that a library of long transcripts is read a few at a time; a run of records of the same
  // time is never split.
  Result<std::vector<TranscriptionRecord>> next(Database& db, std::size_t count, std::size_t bytes);

  // The number of records of the view when it opened; none for a search, which would have to read
  // every match to count the starred ones among them.
  std::optional<std::int64_t> total() const { return total_; }

 private:
  LibraryViewReader() = default;

  LibraryView view_;
  bool searched_ = false;
  // A search's rowids the index found, ascending; none when it has only terms too short for it.
  std::optional<std::vector<std::int64_t>> matches_;
  // Imported recordings whose file name holds the search, ascending.
  std::vector<std::int64_t> imported_;
  // The terms each row's text is checked for.
  SubstringSearch words_;
  // Where the walk stands: the time and rowid of the last row read.
  std::optional<std::pair<StoredTime, std::int64_t>> walked_;
  bool done_ = false;
  std::optional<std::int64_t> total_;
};

}  // namespace ferrowhistle::library
