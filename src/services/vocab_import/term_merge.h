#pragma once
// Merging lists of terms into the dictionary: the one routine behind every bulk addition of plain
// terms (the dictionary import command, word-list imports of the program's own export, document
// terms, backups). A term the dictionary already holds gains the new alternatives; any other term
// becomes a new user row.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::vocab_import {

struct TermMergeCounts {
  std::uint64_t added = 0;      // new rows
  std::uint64_t merged = 0;     // stored rows that gained alternatives
  std::uint64_t unchanged = 0;  // stored rows left as they were
  std::uint64_t invalid = 0;    // terms the term rules refuse and set names the set rules refuse

  friend bool operator==(const TermMergeCounts&, const TermMergeCounts&) = default;
};

// The caller holds the database lock. In one transaction, for each candidate in order: a term
// the term rules refuse (blank, too long, control characters, too many alternatives) or a refused
// set name counts invalid; sets are found and made as ImportSets does; a row with the same trimmed
// lower-cased term, category ("medical" counted as "healthcare") and set gains the candidate's
// alternatives it lacks (ASCII case ignored, up to the alternatives' limit) and is marked
// user-modified; any other candidate is inserted under a new id with its term trimmed and blank
// alternatives dropped. Preloaded ids never go into a set. Any failure rolls the whole merge back.
database::Result<TermMergeCounts> merge_terms_into_dictionary(database::Database& db,
                                                              std::span<const database::DictionaryTerm> candidates);

// {"added", "merged", "unchanged", "invalid"} in this order.
nlohmann::ordered_json term_merge_counts_json(const TermMergeCounts& counts);

}  // namespace ferrowhistle::vocab_import
