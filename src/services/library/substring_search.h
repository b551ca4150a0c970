#pragma once
// What the Library's search box asks for: every word, and every text in a pair of double quotes,
// must occur somewhere in the transcription, inside a word or across words, without regard to case.
// A star after a word or a closing quote asks for text beginning there, which "anywhere" already
// includes. Nothing the user types is query syntax.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/database.h"

namespace ferrowhistle::library {

// The longest search the Library takes, in characters.
inline constexpr std::size_t kLongestSearch = 1000;
inline constexpr std::string_view kSearchTooLong = "That search is too long: a search can have up to 1,000 characters.";

struct SubstringSearch {
  // Terms of three characters or more, lower-cased, answered by the index.
  std::vector<std::string> indexed;
  // Terms of one or two characters, which the index of three cannot answer, lower-cased: answered
  // by the index of one and two characters once it is complete, else checked in each row's text.
  std::vector<std::string> short_terms;

  bool empty() const { return indexed.empty() && short_terms.empty(); }
  // The index's query: each indexed term as one quoted string; empty without indexed terms.
  std::string index_query() const;
  // The same for the short terms, asked of the index of one and two characters.
  std::string short_query() const;
  // Whether a text holds every short term.
  bool holds_short_terms(std::string_view text) const;
  // Whether a text holds every indexed term: for a row the index does not hold yet.
  bool holds_indexed_terms(std::string_view text) const;
};

// The terms of what the user typed, without repeats or terms another term contains.
SubstringSearch substring_search(std::string_view text);

// Registers fw_holds_term(text, term) on the connection: what holds_short_terms says of one
// folded term, of any length, so that a pass over the table checks each text where SQLite holds it.
database::Status register_term_check(database::Database& db);

}  // namespace ferrowhistle::library
