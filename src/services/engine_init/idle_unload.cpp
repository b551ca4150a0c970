#include "services/engine_init/idle_unload.h"

#include <memory>
#include <utility>

#include "core/log.h"
#include "services/engine/cancel_state.h"
#include "services/engine/take_progress.h"

namespace ferrowhistle::engine_init {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::idle_unload"};

std::uint64_t idle_seconds(const EngineLifecycle& life, std::uint64_t now) {
  const std::uint64_t last = life.last_activity.load();
  return now > last ? now - last : 0;
}

bool engine_in_use(const engine::TakeProgress& takes, const engine::CancelState& cancels) {
  return takes.processing.load() || cancels.file_import_state() != engine::FileImportState::Idle;
}

}  // namespace

void idle_unload_tick(const EngineSlot& main_engine, EngineLifecycle& life, Guarded<bool>& is_recording,
                      const engine::TakeProgress& takes, const engine::CancelState& cancels, std::uint64_t now) {
  if (life.idle_unload_disabled.load()) return;
  if (is_recording.get()) return;
  if (life.last_activity.load() == 0 || idle_seconds(life, now) < kIdleThresholdSecs) return;
  // An engine that could not be loaded again is never dropped.
  if (!life.engine_reload.lock()->model_path) return;

  std::shared_ptr<engine::SpeechEngine> dropped;
  {
    auto slot = main_engine->try_lock();
    if (!slot || !**slot) return;
    // Looked at again while the engine is held: a reload marks its use under this lock, and
    // recognising work announces itself before it reloads.
    if (engine_in_use(takes, cancels)) return;
    const std::uint64_t idle = idle_seconds(life, now);
    if (life.last_activity.load() == 0 || idle < kIdleThresholdSecs) return;
    kLog.info("idle-unload: main engine idle for {}s, dropping (~1.5 GB freed)", idle);
    dropped = std::exchange(**slot, nullptr);
  }
  // Freed after the lock is released, so a caller waiting for the engine is not held up by it.
  dropped.reset();
}

void idle_unload_task(EngineSlot main_engine, EngineLifecycle& life, Shared<bool> is_recording,
                      const engine::TakeProgress& takes, const engine::CancelState& cancels, TaskRuntime& runtime) {
  Clock& clock = runtime.clock();
  run_every(clock, Clock::Duration::zero(), kIdleCheckPeriod,
            [main_engine, &life, is_recording, &takes, &cancels, &clock] {
              idle_unload_tick(main_engine, life, *is_recording, takes, cancels, unix_seconds(clock.wall_now()));
            });
}

}  // namespace ferrowhistle::engine_init
