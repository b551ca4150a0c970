#pragma once
// Giving the main engine's memory back after the user has not dictated for a while. The engine
// is loaded again by reload_engine_after_idle_unload before it is next needed.
#include <chrono>
#include <cstdint>

#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/engine/cancel_state.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_lifecycle.h"

namespace ferrowhistle::engine_init {

inline constexpr std::chrono::seconds kIdleCheckPeriod{30};
inline constexpr std::uint64_t kIdleThresholdSecs = 300;

// One check at `now` (Unix seconds): drops the main engine when idle unloading is on, no take is
// recording or being processed, no file import runs, the engine was last used at least 300 s ago,
// it can be loaded again, and nobody holds it. Never waits for the engine.
//
// Work that recognises marks its take as processing or begins its file import before it reloads the
// engine and keeps it until recognition ends; this check looks at both while it holds the engine,
// so such work never finds the engine gone.
// `is_recording` is the dictation area's flag of the take being recorded.
void idle_unload_tick(const EngineSlot& main_engine, EngineLifecycle& life, Guarded<bool>& is_recording,
                      const engine::TakeProgress& takes, const engine::CancelState& cancels, std::uint64_t now);

// Checks every 30 s on the runtime's clock, the first check at once, for the life of the runtime.
void idle_unload_task(EngineSlot main_engine, EngineLifecycle& life, Shared<bool> is_recording,
                      const engine::TakeProgress& takes, const engine::CancelState& cancels, TaskRuntime& runtime);

}  // namespace ferrowhistle::engine_init
