#pragma once
// Handing a changed dictionary to the speech engine: its prompt terms are built from the
// dictionary's prompt terms and kept by the loaded main engine for its next recognition passes.
#include <expected>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"

namespace ferrowhistle::dictionary {

// Computes the prompt text under the database lock, then, after releasing it, hands it to the main
// engine when one is loaded (no text at all when it is empty). The two locks are never held
// together. Answers the text, "Database not initialized", or the prompt-term failure text (the
// engine then keeps its previous text). An engine loaded later computes its own at load.
std::expected<std::string, std::string> rebuild_recognition_context(const DatabaseSlot& db_slot,
                                                                    const EngineSlot& engine_slot);

// For a change that is already stored: a failed rebuild is logged at warn level, with the label,
// and is not the caller's failure.
void rebuild_recognition_context_after(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                       std::string_view change);

}  // namespace ferrowhistle::dictionary
