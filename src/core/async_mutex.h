#pragma once
// A mutex whose waiters do not hold a thread: lock() hands the continuation a lease once the
// mutex is free, and the mutex is released when the last copy of the lease is gone.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace ferrowhistle {

class AsyncMutex {
 public:
  using Lease = std::shared_ptr<void>;
  using Continuation = std::function<void(Lease)>;

  // Runs `then` at once on this thread when the mutex is free; otherwise queues it, and the
  // thread that releases the mutex runs it. Keep continuations short: hand long work elsewhere.
  void lock(Continuation then);
  // Waits on this thread (for blocking callers and tests).
  Lease lock_blocking();

 private:
  void release();
  Lease make_lease();

  std::mutex mutex_;
  bool held_ = false;
  std::deque<Continuation> waiting_;
};

}  // namespace ferrowhistle
