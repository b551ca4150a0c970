/*
 * Two bounded waits that poll rather than block, one for the engine's first start and one for the
 * lock on its slot. Both give up at a limit or on a cancel, and the caller learns from the result
 * which way it ended.
 */
#include "services/dictation/engine_wait.h"

#include <thread>

namespace ferrowhistle::dictation {

bool wait_for_engine_start(engine_init::EngineInitState& start, const OnceEvent& first_ready, const Clock& clock,
                           const engine::CancelState& cancels) {
  const auto until = clock.steady_now() + std::chrono::milliseconds(kEngineWaitLimitMs);
  auto idle_since = clock.steady_now();
  while (!first_ready.happened() && start.engine_on_its_way()) {
    const auto now = clock.steady_now();
    // Activity pushes the idle mark forward, so kEngineTakeOverWait counts from the last poll that
    // saw a start or load running, not from the beginning.
    if (start.starts_running.load() > 0 || start.early_load.running()) idle_since = now;
    if (cancels.transcription_cancelled() || now >= until || now - idle_since >= kEngineTakeOverWait) break;
    // Slept in real time: the load it waits for runs in real time whatever the runtime's clock.
    std::this_thread::sleep_for(kEngineStartPoll);
  }
  return first_ready.happened();
}

EngineWait wait_for_engine(const EngineSlot& engine, Clock& clock, const engine::CancelState& cancels,
                           const std::function<void()>& on_waiting) {
  EngineWait wait;
  while (true) {
    if (auto lock = engine->try_lock()) {
      wait.lock.emplace(std::move(*lock));
      return wait;
    }
    if (wait.waited_ms >= kEngineWaitLimitMs || cancels.transcription_cancelled()) return wait;
    // The count grows by 10 per poll and so meets these values exactly: calls come at 1000, 5000,
    // 10000 and so on.
    if (wait.waited_ms == 1000 || (wait.waited_ms > 0 && wait.waited_ms % 5000 == 0)) {
      if (on_waiting) on_waiting();
    }
    clock.sleep_for(kEngineWaitPoll);
    wait.waited_ms += static_cast<std::uint64_t>(kEngineWaitPoll.count());
  }
}

}  // namespace ferrowhistle::dictation
