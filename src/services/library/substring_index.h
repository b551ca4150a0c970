#pragma once
// The index of text anywhere in a transcription (every three characters of it): whether it covers
// the whole library, and its filling for a library that had rows before it existed. The filling
// goes a slice of rows at a time, each slice its own short write, so that the program answers
// everything else meanwhile; until it is complete the Library searches by whole words.
#include <cstdint>

#include "services/database/database.h"

namespace ferrowhistle::library {

using database::Database;
using database::Result;

// True when every row is in the index.
Result<bool> substring_index_complete(Database& db);

// Adds the next `rows` rows (by rowid) to the index; true once it is complete.
Result<bool> fill_substring_index(Database& db, std::int64_t rows);

}  // namespace ferrowhistle::library
