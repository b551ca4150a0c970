#pragma once
// The dictionary insert of the bulk paths, whose eight parameters are id, term, alternatives,
// category, prompt use, specialty, created time and set (user_modified written as 0), running it,
// and storing a bulk candidate as a new row with it.
#include <string>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::vocab_import {

database::Result<database::Statement> prepare_dictionary_insert(database::Database& db);
database::Status run_dictionary_insert(database::Statement& insert, const database::DictionaryTerm& row);

// A new row (new id, created now) with the given term, alternatives and set and the candidate's
// category, prompt use and specialty, stored with `insert`; the row as stored.
database::Result<database::DictionaryTerm> insert_new_term(database::Statement& insert,
                                                           const database::DictionaryTerm& candidate, std::string term,
                                                           std::vector<std::string> alternatives, std::string set);

}  // namespace ferrowhistle::vocab_import
