#pragma once
// Writing an edition's preloaded terms into the dictionary table without overwriting the user's
// edits or bringing back terms the user deleted, and the one-time move of rows from the id scheme
// of earlier versions. The caller holds the database lock.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::dictionary {

// The fw_meta key that marks the id migration of a category as done.
std::string id_migration_marker(std::string_view category);

// Rows with the category (user-added rows of that category included), and its tombstones.
database::Result<std::int64_t> count_dictionary_terms(database::Database& db, std::string_view category);
database::Result<std::int64_t> count_dictionary_tombstones(database::Database& db, std::string_view category);

// Once per category (then marked in fw_meta, in the same transaction): re-keys the category's rows
// from legacy ids to stable ids. A row whose term the user changed is re-keyed to the embedded
// term's id and marked user-modified. When two rows meet on one id, a user-modified row is kept
// over an unedited one; otherwise the row already there stays. Answers the rows moved.
database::Result<std::int64_t> migrate_legacy_dictionary_ids(database::Database& db, std::string_view category,
                                                             std::span<const database::DictionaryTerm> terms);

// Runs the migration when it has not run yet, then upserts every term that has no tombstone:
// missing terms are added, unedited rows take the terms' alternatives, prompt flag and specialty,
// user-modified rows stay as they are. A term that fails to insert is logged and skipped. Answers
// the number of upserts that succeeded.
database::Result<std::int64_t> seed_preloaded_dictionary(database::Database& db, std::string_view category,
                                                         std::span<const database::DictionaryTerm> terms);

}  // namespace ferrowhistle::dictionary
