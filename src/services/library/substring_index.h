#pragma once
// The indexes of text anywhere in a transcription (every three characters of it, and every one and
// two) and the table of the rows the Library cannot read whole: whether they cover the whole
// library, and their filling for a library that had rows before they existed. The filling goes a
// slice of rows at a time, each slice its own short write, so that the program answers everything
// else meanwhile; until one is complete the Library reads the rows it does not hold yet.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "services/database/database.h"

namespace ferrowhistle::library {

using database::Database;
using database::Result;

// The two indexes of text anywhere: of every three characters, and of every one and two.
enum class TextIndex { Substring, Short };

// The index's table, as a statement names it.
std::string_view table_name(TextIndex index);

// The rowid up to which the index holds every row (rows are filled in rowid order; the rows after it
// are not in it yet), or none once it holds every row.
Result<std::optional<std::int64_t>> text_index_filled_upto(Database& db, TextIndex index);

// True when every row is in the index.
Result<bool> text_index_complete(Database& db, TextIndex index);
inline Result<bool> substring_index_complete(Database& db) { return text_index_complete(db, TextIndex::Substring); }
inline Result<bool> short_index_complete(Database& db) { return text_index_complete(db, TextIndex::Short); }

// The parts of the filling, in the order they are filled: the rows that cannot be read first, whose
// slices are quick and whose count is then quick too, then the index of three characters, then the
// index of one and two. A slice of one costs per row a different time than a slice of another.
enum class FillPart { UnreadableRows, Substring, Short };

// The part the next slice goes to, or none once every part is complete.
Result<std::optional<FillPart>> next_fill_part(Database& db);

// Whether every part is complete.
Result<bool> search_indexes_complete(Database& db);

// What one slice of the filling did.
struct FillSlice {
  // Every part is complete.
  bool complete = false;
  // The index's merging of its parts kept up: it had nothing left to merge when the slice ended.
  bool merged = true;
  // It ended its merging early because another holder waited for the connection: its time says
  // nothing of how long its rows took.
  bool gave_way = false;
  // The part this slice went to, and the part the next one goes to (none once every part is
  // complete).
  std::optional<FillPart> filled = std::nullopt;
  std::optional<FillPart> next = std::nullopt;
};

// True when another holder waits for the connection the filling holds.
using GiveWay = std::function<bool()>;

// Adds the next `rows` rows (by rowid) to the first incomplete part. An index of text merges the
// parts its writes make in steps of a few pages until `merge_until` or until `give_way` says that
// another holder waits (at least one step), rather than in one merge of any size inside a write.
// While a merge is under way the index's own merging stays off, so that a save between slices does
// not carry it on inside its own write; it is on again once nothing is left to merge, and a part is
// complete only then.
Result<FillSlice> fill_search_indexes(Database& db, std::int64_t rows,
                                      std::chrono::steady_clock::time_point merge_until, const GiveWay& give_way = {});

// The same with the merging carried on until nothing is left to merge. True once nothing is left.
Result<bool> fill_search_indexes(Database& db, std::int64_t rows);

}  // namespace ferrowhistle::library
