#pragma once
// The event-driven task runtime: a small worker pool for tasks and timers, and a larger pool for
// blocking work (model loads, recognition, file work, downloads).
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/clock.h"

namespace ferrowhistle {

class TaskRuntime {
 public:
  // Without a clock the runtime keeps time with the system's clocks and its own timers.
  TaskRuntime(unsigned worker_threads, unsigned blocking_threads, std::shared_ptr<Clock> clock = nullptr);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> work);

  // Runs work on the blocking pool and gives its result.
  template <class F>
  auto run_blocking(F work) -> std::future<std::invoke_result_t<F>> {
    using Result = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    auto future = task->get_future();
    spawn_blocking([task] { (*task)(); });
    return future;
  }

  // For timers of periodic tasks.
  asio::io_context& io_context() { return io_; }
  // The clock that the tasks' waits and timestamps use.
  Clock& clock() { return *clock_; }

  void stop();

 private:
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
  std::vector<std::thread> workers_;
  asio::thread_pool blocking_;
  std::shared_ptr<Clock> clock_;
};

}  // namespace ferrowhistle
