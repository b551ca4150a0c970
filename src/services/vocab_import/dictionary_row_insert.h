#pragma once
// The dictionary insert of the bulk paths, whose eight parameters are id, term, alternatives,
// category, prompt use, specialty, created time and set (user_modified written as 0), and running it.
#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::vocab_import {

database::Result<database::Statement> prepare_dictionary_insert(database::Database& db);
database::Status run_dictionary_insert(database::Statement& insert, const database::DictionaryTerm& row);

}  // namespace ferrowhistle::vocab_import
