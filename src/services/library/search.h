#pragma once
// Full-text search, favourites and deletion over the transcription library.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::library {

using database::Database;
using database::Result;
using database::TranscriptionRecord;

// The FTS5 expression for what the user typed: every blank-separated word, and every text in a
// pair of double quotes, becomes one FTS5 string (inner quotes doubled), so punctuation such as
// don't, e-mail, C++ or a lone quote is searched for instead of parsed as query syntax. A word
// or closing quote followed by "*" stays a prefix search. The strings are joined by blanks, so
// all of them must occur. A NUL becomes a blank, which FTS5 can read.
std::string fts_query_from_text(std::string_view text);

// Best matches first (FTS5 rank), at most limit rows (negative: all); a search without words (blank,
// stars, empty quotes) gives the newest rows.
Result<std::vector<TranscriptionRecord>> search_transcriptions(Database& db, std::string_view text, std::int32_t limit);

inline constexpr std::string_view kNoSuchTranscription = "That transcription no longer exists.";

// Flips is_favorite and stamps updated_at with now; gives the new state, none for an unknown id.
Result<std::optional<bool>> toggle_favorite(Database& db, std::string_view id, std::string_view now);

// True when a row was deleted.
Result<bool> delete_transcription(Database& db, std::string_view id);

// The number of rows deleted, in one transaction however long the list (SQLite takes only so many
// parameters in one statement); an empty list runs nothing.
Result<std::int64_t> delete_transcriptions(Database& db, std::span<const std::string> ids);

}  // namespace ferrowhistle::library
