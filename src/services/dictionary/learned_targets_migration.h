#pragma once
// Once per database file: brings the learned dictionary rows in line with the learned correction
// targets, then marks the file so later starts skip it.
#include <string_view>

#include "services/database/database.h"

namespace ferrowhistle::dictionary {

inline constexpr std::string_view kLearnedTargetsMarker = "migration.learned_targets_v1";

// Never fails: a failure is logged at warn level and leaves the marker unset, so the next start
// tries again. A failed marker read counts as no marker.
void run_learned_targets_migration(database::Database& db);

}  // namespace ferrowhistle::dictionary
