#pragma once
// A paste started by a page waits for its turn at the paste lock without holding a thread, then
// does its blocking part on the runtime's blocking pool.
#include <functional>

#include "core/async_mutex.h"

namespace ferrowhistle {
class TaskRuntime;
}  // namespace ferrowhistle

namespace ferrowhistle::paste {

// Runs `work` on the blocking pool once `lock` is free. The lock stays held until the work lets
// go of the lease (or returns).
void in_paste_turn(AsyncMutex& lock, TaskRuntime& runtime, std::function<void(AsyncMutex::Lease&)> work);

}  // namespace ferrowhistle::paste
