#pragma once
// Loading the main engine again after the idle unload dropped it, from the model file and with
// the language it was first started with.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "services/app_state/app_state.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/whisper/gpu_probe.h"

namespace ferrowhistle::engine_init {

inline constexpr std::string_view kNoReloadConfigText = "Engine not initialized (no reload config captured)";

// Succeeds at once when the main engine is loaded; otherwise loads it under the lifecycle's
// engine_load_lock, so that callers arriving together load the model once. Either way the
// lifecycle's `last_activity` becomes now,
// written while the engine lock is held, which the idle unload relies on to never drop an engine
// that a caller has just been promised. Failures: kNoReloadConfigText, "Engine reload failed: {}".
// Blocks the calling thread for the model load, whose GPU attempt `gpu_start` watches.
// The prompt terms come from the database in `db`.
std::expected<void, std::string> reload_engine_after_idle_unload(const EngineSlot& main_engine, const DatabaseSlot& db,
                                                                 EngineLifecycle& life,
                                                                 whisper::GpuStartWatch& gpu_start, const Clock& clock);

// What a take needs before its microphone opens, without waiting for a model load: true when the
// main engine is loaded (its use marked now, under the engine lock, as the reload marks it); false
// when it is to be loaded again and can be, as far as can be seen without loading it (a reload
// config names a model file that is there). The failures are those of the reload.
std::expected<bool, std::string> engine_loaded_or_loadable(const EngineSlot& main_engine, EngineLifecycle& life,
                                                           const Clock& clock);

// Whether an edition dictionary of this category wants the medical fixes of the passes.
bool wants_medical_fixes(const std::optional<std::string>& category);

// Hands the edition dictionary's category (as the edition dictionary check gave it) to the loaded
// main engine, if there is one: "healthcare" switches on the medical fixes of its passes.
void apply_edition_category(const EngineSlot& engine, const std::optional<std::string>& category);

}  // namespace ferrowhistle::engine_init
