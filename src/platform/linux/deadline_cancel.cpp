/*
 * A watcher thread sleeps on a condition variable and cancels the cancellable unless the
 * destructor sets done_ within the limit.
 */
#include "platform/linux/deadline_cancel.h"

namespace ferrowhistle::platform {

DeadlineCancel::DeadlineCancel(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
  watch_ = std::thread([this, limit] {
    std::unique_lock lock(mutex_);
    if (!finished_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_.get());
  });
}

DeadlineCancel::~DeadlineCancel() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  finished_.notify_one();
  // The thread uses the members, so it must end before they go.
  watch_.join();
}

}  // namespace ferrowhistle::platform
