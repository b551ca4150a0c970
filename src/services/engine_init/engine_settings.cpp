/*
 * Applies two user settings to the loaded engine and to the shared lifecycle state that its
 * reloads and idle checks read.
 */
#include "services/engine_init/engine_settings.h"

#include <utility>

#include "services/engine/speech_engine.h"
#include "services/engine_init/engine_lifecycle.h"

namespace ferrowhistle::engine_init {

void set_engine_language(const EngineSlot& engine, EngineLifecycle& life, std::string language) {
  {
    auto loaded = engine->lock();
    if (*loaded) (*loaded)->set_language(language);
  }
  // Stored even when no engine is loaded, so the next reload still starts with this language.
  life.engine_reload.lock()->language = std::move(language);
}

void set_idle_unload_enabled(EngineLifecycle& life, bool enabled, const Clock& clock) {
  life.idle_unload_disabled.store(!enabled);
  if (enabled) life.mark_used(clock);
}

}  // namespace ferrowhistle::engine_init
