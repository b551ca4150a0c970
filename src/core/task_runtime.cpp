/*
 * Runs tasks and timers on worker threads that share one asio io_context, and blocking work on a
 * separate thread pool, so slow work does not hold up the timers. Work posted to either goes
 * through run_guarded, which logs what it throws. stop ends both pools, and the destructor calls
 * it too.
 */
#include "core/task_runtime.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <optional>
#include <thread>

#include "core/log.h"

namespace ferrowhistle {
namespace {
constexpr log::Logger kLog{"ferrowhistle::app::task_runtime"};

// A task that throws must not take the worker thread (and the process) with it.
template <class F>
void run_guarded(const F& task) {
  try {
    task();
  } catch (const std::exception& error) {
    kLog.error("task failed: {}", error.what());
  } catch (...) {
    kLog.error("task failed with an unknown exception");
  }
}
// The system's clocks, with waits on the runtime's own timers.
class RuntimeClock final : public Clock {
 public:
  explicit RuntimeClock(asio::io_context& io) : io_(io) {}
  std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point steady_now() const override { return std::chrono::steady_clock::now(); }
  // Blocks the calling thread; on a worker that is one thread fewer for tasks and timers until it
  // returns.
  void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
  void run_after(Duration delay, std::function<void()> work) override {
    auto timer = std::make_shared<asio::steady_timer>(io_, delay);
    // The handler owns the timer, which would otherwise be destroyed on return and its wait
    // cancelled. An exception leaving it would come out of io.run() on a worker, hence the guarded
    // call.
    timer->async_wait([timer, work = std::move(work)](const std::error_code& error) {
      if (!error) run_guarded(work);
    });
  }

 private:
  asio::io_context& io_;
};

}  // namespace

struct TaskRuntime::Pools {
  // Without the guard io.run() would return as soon as nothing was queued, and the workers would
  // end before the first task.
  explicit Pools(unsigned blocking_threads) : guard(asio::make_work_guard(io)), blocking(blocking_threads) {}

  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  asio::thread_pool blocking;
};

TaskRuntime::TaskRuntime(unsigned worker_threads, unsigned blocking_threads, std::shared_ptr<Clock> clock)
    : pools_(std::make_unique<Pools>(blocking_threads)),
      clock_(clock ? std::move(clock) : std::make_shared<RuntimeClock>(pools_->io)) {
  for (unsigned i = 0; i < worker_threads; ++i) {
    workers_.emplace_back([this] { pools_->io.run(); });
  }
}

TaskRuntime::~TaskRuntime() { stop(); }

asio::io_context& TaskRuntime::io_context() { return pools_->io; }

void TaskRuntime::spawn(std::function<void()> task) {
  asio::post(pools_->io, [task = std::move(task)] { run_guarded(task); });
}

void TaskRuntime::spawn_blocking(std::function<void()> work) {
  asio::post(pools_->blocking, [work = std::move(work)] { run_guarded(work); });
}

void TaskRuntime::stop() {
  // The guard also marks a runtime not yet stopped: a second call, such as the destructor's after
  // an explicit stop, finds it empty and does nothing. Call this from a thread outside both pools,
  // since it joins them.
  if (pools_->guard) {
    pools_->guard.reset();
    // Tasks already running finish, but queued ones and pending timers are not run any more.
    pools_->io.stop();
    for (auto& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
    // Unlike the tasks above, blocking work already queued is still run to its end, so this can
    // take a while.
    pools_->blocking.join();
  }
}

}  // namespace ferrowhistle
