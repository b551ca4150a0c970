#include "services/dictation/engine_wait.h"

namespace ferrowhistle::dictation {

EngineWait wait_for_engine(const EngineSlot& engine, Clock& clock, const engine::CancelState& cancels,
                           const std::function<void()>& on_waiting) {
  EngineWait wait;
  while (true) {
    if (auto lock = engine->try_lock()) {
      wait.lock.emplace(std::move(*lock));
      return wait;
    }
    if (wait.waited_ms >= kEngineWaitLimitMs || cancels.transcription_cancelled()) return wait;
    if (wait.waited_ms == 1000 || (wait.waited_ms > 0 && wait.waited_ms % 5000 == 0)) {
      if (on_waiting) on_waiting();
    }
    clock.sleep_for(kEngineWaitPoll);
    wait.waited_ms += static_cast<std::uint64_t>(kEngineWaitPoll.count());
  }
}

}  // namespace ferrowhistle::dictation
