#pragma once
// Taking back what was learned: one correction candidate at a time, or everything learned about
// one corrected text, so that it can be learned afresh.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::dictionary {

// In one transaction: deletes the candidate and, when it was once added to the dictionary as a
// row of its own, that exact row (term = corrected text, alternatives = the original alone,
// category 'general', not in the prompt). True when a candidate with this id existed.
database::Result<bool> undo_learned_correction(database::Database& db, std::int64_t id);

// In one transaction, all or nothing: undoes every candidate whose corrected text, white space
// collapsed, is the collapsed target, deletes the target's learned row unless the user edited it,
// and its learned tombstone. Answers the number of candidates deleted; a blank target deletes
// nothing.
database::Result<std::int64_t> forget_learning_target(database::Database& db, std::string_view target);

// The commands' forms under the database lock, with their failure sentences. Forgetting hands the
// engine a rebuilt recognition context afterwards, even when nothing was deleted.
std::expected<std::vector<database::CorrectionCandidate>, std::string> get_learned_corrections(
    const DatabaseSlot& db_slot);
std::expected<bool, std::string> delete_learned_correction(const DatabaseSlot& db_slot, std::int64_t id);
std::expected<std::int64_t, std::string> forget_learning_target(const DatabaseSlot& db_slot,
                                                                const EngineSlot& engine_slot, std::string_view target);

}  // namespace ferrowhistle::dictionary
