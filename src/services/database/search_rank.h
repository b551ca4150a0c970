#pragma once
// fw_bm25_top(k): a full-text ranking function that gives the k best rows exactly FTS5's bm25()
// score and spares the rest its cost. For a word found in half the library, bm25() spends most of
// its time reading each row's length; a row whose best possible score (its length taken to end
// with its last match) is already below the k-th best score seen cannot enter the first k, and
// gets 1.0 instead, which sorts after every bm25() score (those are never positive). Rows reach
// the function in the same order and the first k keep their exact scores, so ORDER BY rank with
// LIMIT k gives the same rows in the same order as bm25(). k below 1 ranks every row with bm25().
#include "services/database/database.h"

namespace ferrowhistle::database {

// The score given to a row that cannot be among the first k.
inline constexpr double kOutsideTopScore = 1.0;

// Registers fw_bm25_top with the connection's full-text module.
Status register_search_rank(Database& db);

}  // namespace ferrowhistle::database
