#pragma once
// How many records a view of the Library holds, and how many rows it cannot read whole. Both read
// in turns (read_turns.h): a count that must read many rows never holds up a page for long.
#include <cstdint>

#include "services/database/database.h"
#include "services/library/library_view.h"
#include "services/library/read_turns.h"

namespace ferrowhistle::library {

// How many records a view holds: exactly where the indexes give its rows, which a search's own
// index and those of the starred and one- and two-character terms do. Only while the latter is
// still filled are a search's rows checked text by text, and past `most` of them the count says
// only that there are more.
inline constexpr std::int64_t kCountedByText = 20'000;
struct ViewCount {
  std::int64_t count = 0;
  // False: the view holds more than `count` records.
  bool exact = true;

  friend bool operator==(const ViewCount&, const ViewCount&) = default;
};
Result<ViewCount> library_count(ReadTurns& turns, const LibraryView& view, std::int64_t most = kCountedByText);
Result<ViewCount> library_count(Database& db, const LibraryView& view, std::int64_t most = kCountedByText);

// The number of rows the Library cannot read whole (a value of another kind in one of its columns);
// it lists them with what can be read. Their table holds them up to where its filling has got; the
// rows after that are read a span per turn.
Result<std::int64_t> count_unreadable_transcriptions(ReadTurns& turns);
Result<std::int64_t> count_unreadable_transcriptions(Database& db);

}  // namespace ferrowhistle::library
