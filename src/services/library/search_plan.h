#pragma once
// How a search of the Library finds its rows: which index of text anywhere answers it and with what
// query, the terms checked in each row's text, and, while that index is being filled, the rowid up
// to which it holds every row. The reads that may go over many rows go in turns (read_turns.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/database.h"
#include "services/library/read_turns.h"
#include "services/library/substring_index.h"
#include "services/library/substring_search.h"

namespace ferrowhistle::library {

struct SearchPlan {
  // The index asked, and its query; an empty query asks nothing (every row may match).
  TextIndex index = TextIndex::Substring;
  std::string query;
  SubstringSearch words;
  // While the index is being filled: the rowid up to which it holds every row. The rows after it
  // are matched by their texts.
  std::optional<std::int64_t> indexed_upto;
  // The query of the index of one and two characters, which gives the rows holding the short terms;
  // empty until that index is complete.
  std::string short_query;

  // Whether the index answers for the row.
  bool holds(std::int64_t rowid) const { return !indexed_upto || rowid <= *indexed_upto; }
  // Whether the short terms are checked apart from the index asked.
  bool short_terms_apart() const { return !words.short_terms.empty() && index != TextIndex::Short; }
  // Whether an index the search needs is still being filled, so that some rows are matched by their
  // texts.
  bool reads_texts() const { return indexed_upto.has_value() || (!words.short_terms.empty() && short_query.empty()); }
};

// How the search for text anywhere is answered: from the index of three characters, and one and
// two characters from their own index once that is complete. While the index of three is being
// filled, the rows it does not hold yet are read. None when it asks for nothing (blank, or only
// stars and quotes).
Result<std::optional<SearchPlan>> plan_search(Database& db, std::string_view search);

// Whether the library has rows past the index's mark.
Result<bool> rows_past_index(Database& db, const SearchPlan& plan);

// Rowids (ascending) of imported recordings whose file name holds the search, read from the index
// of imported rows, so the rest of the library is not looked at.
Result<std::vector<std::int64_t>> imported_matches(Database& db, const SearchPlan& plan);

// Up to `most` rowids (every one for -1), ascending, that the index gives for its query: only rows
// up to its mark while it is filled. In turns of a slice of rowids each, taken apart.
Result<std::vector<std::int64_t>> index_matches(ReadTurns& turns, TextIndex index, const std::string& query,
                                                std::int64_t most);
// The same, in the caller's turn: at most `most` of them.
Result<std::vector<std::int64_t>> index_matches_now(Database& db, TextIndex index, const std::string& query,
                                                    std::int64_t most);

// The rows past the index's mark whose text holds its terms, ascending, up to `most` (-1: all), in
// one pass over them in turns.
Result<std::vector<std::int64_t>> unindexed_matches(ReadTurns& turns, const SearchPlan& plan, std::int64_t most);

// Up to `most` rowids the plan's index finds (all for -1), ascending, with the rows it does not hold
// yet found by their texts; none for a plan without a query.
Result<std::vector<std::int64_t>> text_matches(ReadTurns& turns, const SearchPlan& plan, std::int64_t most);

// The rows (ascending) holding the plan's short terms: from their index once it is complete, else
// in one pass over the table in turns. Up to `most` of them (-1: all); the starred ones alone when
// asked.
Result<std::vector<std::int64_t>> rows_holding_short_terms(ReadTurns& turns, const SearchPlan& plan, bool starred_only,
                                                           std::int64_t most);

// The union of two ascending lists, ascending without repeats.
std::vector<std::int64_t> merged(std::vector<std::int64_t> matches, const std::vector<std::int64_t>& more);
// The rowids in both ascending lists.
std::vector<std::int64_t> both(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b);
bool contains(const std::vector<std::int64_t>& sorted, std::int64_t rowid);

}  // namespace ferrowhistle::library
