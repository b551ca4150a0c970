/*
 * Grants the lease to one continuation at a time: held_ stays true while release() passes
 * ownership down the queue in arrival order, and falls only when nobody waits.
 */
#include "core/async_mutex.h"

#include <future>

namespace ferrowhistle {

AsyncMutex::Lease AsyncMutex::make_lease() {
  return Lease(static_cast<void*>(this), [](void* self) { static_cast<AsyncMutex*>(self)->release(); });
}

void AsyncMutex::lock(Continuation then) {
  {
    std::lock_guard lock(mutex_);
    if (held_) {
      waiting_.push_back(std::move(then));
      return;
    }
    held_ = true;
  }
  // Runs outside mutex_, because a continuation may drop its lease at once and release() locks
  // mutex_ again.
  then(make_lease());
}

AsyncMutex::Lease AsyncMutex::lock_blocking() {
  std::promise<Lease> granted;
  auto lease = granted.get_future();
  lock([&granted](Lease held) { granted.set_value(std::move(held)); });
  return lease.get();
}

void AsyncMutex::release() {
  Continuation next;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      held_ = false;
      return;
    }
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  // Ownership passes straight to the next waiter.
  next(make_lease());
}

}  // namespace ferrowhistle
