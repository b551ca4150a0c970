#pragma once
// What the user sets for the engine from the pages: the recognition language, set on the loaded
// engine and kept for its reloads, and whether an engine left idle is unloaded.
#include <string>

#include "services/app_state/app_state.h"

namespace ferrowhistle {
class Clock;
}  // namespace ferrowhistle

namespace ferrowhistle::engine_init {

struct EngineLifecycle;

void set_engine_language(const EngineSlot& engine, EngineLifecycle& life, std::string language);

// Switching it on counts as a use, so an engine idle for long is not unloaded at once.
void set_idle_unload_enabled(EngineLifecycle& life, bool enabled, const Clock& clock);

}  // namespace ferrowhistle::engine_init
