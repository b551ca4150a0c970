/*
 * Carries the paste lock's lease from the lock's callback into a blocking-pool task, so the lock
 * has no gap before the work.
 */
#include "services/paste/paste_turn.h"

#include "core/task_runtime.h"

namespace ferrowhistle::paste {

void in_paste_turn(AsyncMutex& lock, TaskRuntime& runtime, std::function<void(AsyncMutex::Lease&)> work) {
  lock.lock([&runtime, work = std::move(work)](AsyncMutex::Lease lease) {
    runtime.spawn_blocking([lease = std::move(lease), work]() mutable {
      work(lease);
      lease.reset();
    });
  });
}

}  // namespace ferrowhistle::paste
