/*
 * Runs apply_learned_targets when no marker value is stored. The marker is written only after that
 * call succeeds, and a failed marker write is dropped, so the next start repeats a pass that
 * rewrites only what drifted.
 */
#include "services/dictionary/learned_targets_migration.h"

#include "core/log.h"
#include "services/database/meta.h"
#include "services/dictionary/learned_terms.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

}  // namespace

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
