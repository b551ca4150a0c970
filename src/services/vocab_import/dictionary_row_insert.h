#pragma once
// Running a prepared dictionary insert whose eight parameters are id, term, alternatives,
// category, prompt use, specialty, created time and set (user_modified written as 0).
#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::vocab_import {

database::Status run_dictionary_insert(database::Statement& insert, const database::DictionaryTerm& row);

}  // namespace ferrowhistle::vocab_import
