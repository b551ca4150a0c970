#include "services/dictionary/learned_targets_migration.h"

#include "core/log.h"
#include "services/database/meta.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

}  // namespace

database::Status apply_learned_targets(database::Database& db) {
  // Correction learning is not part of this build yet. Without correction candidates and learned
  // rows there is nothing to learn or retire, which is the state of every file this build makes;
  // any other file waits (marker unset) for the build that learns.
  auto candidates = database::query_int64(db, "SELECT COUNT(*) FROM correction_candidates");
  if (!candidates) return std::unexpected(candidates.error());
  auto learned = database::query_int64(db, "SELECT COUNT(*) FROM dictionary WHERE id LIKE 'learned-%'");
  if (!learned) return std::unexpected(learned.error());
  if (*candidates == 0 && *learned == 0) return {};
  return std::unexpected(database::DatabaseError::query("learned corrections are not supported by this build"));
}

void run_learned_targets_migration(database::Database& db) {
  auto marker = database::get_meta_value(db, kLearnedTargetsMarker);
  if (marker && marker->has_value()) return;
  if (auto applied = apply_learned_targets(db); !applied) {
    kLog.warn("Learned targets migration failed: {}", applied.error().display());
    return;
  }
  (void)database::set_meta_value(db, kLearnedTargetsMarker, "1");
}

}  // namespace ferrowhistle::dictionary
