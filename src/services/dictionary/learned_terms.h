#pragma once
// The learned dictionary rows ("learned-" ids): one per learned target that counts its
// misrecognitions together, listing the misrecognitions that apply, kept in line with the targets
// on every run.
#include <string>
#include <vector>

#include "services/database/database.h"

namespace ferrowhistle::dictionary {

// In one transaction: inserts the row of a newly learned target (unless a row with exactly its
// term exists), rewrites the alternatives of a row that drifted, and deletes the learned rows whose
// target is no longer learned. Rows the user edited are never touched. All or nothing; answers the
// targets newly inserted.
database::Result<std::vector<std::string>> apply_learned_targets(database::Database& db);

}  // namespace ferrowhistle::dictionary
