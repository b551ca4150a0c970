#pragma once
// Storing word-list candidates as new dictionary rows, skipping terms the dictionary or an earlier
// candidate already holds in the same set.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::vocab_import {

struct InsertOutcome {
  std::vector<std::string> sets_created{};
  std::uint64_t added = 0;
  std::uint64_t already = 0;
  std::uint64_t invalid = 0;

  friend bool operator==(const InsertOutcome&, const InsertOutcome&) = default;
};

// The caller holds the database lock. In one transaction, for each candidate in order: a term
// the term rules refuse once its white space is normalised, or a set name the rules refuse, counts
// invalid; sets are found and made as ImportSets does; a term already in that set counts already; any other candidate
// becomes a new row under a fresh id. The dictionary version advances with the rows, inside the transaction, so that a
// stored import is never answered with a failure. Any failure rolls the whole insert back.
database::Result<InsertOutcome> insert_import_rows(database::Database& db,
                                                   std::span<const database::DictionaryTerm> candidates);

}  // namespace ferrowhistle::vocab_import
