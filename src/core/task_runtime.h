#pragma once
// The event-driven task runtime: a small worker pool for tasks and timers, and a larger pool for
// blocking work (model loads, recognition, file work, downloads).
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/clock.h"

// Most of the program includes this header and few files use asio: those include it themselves
// (core/periodic.h for timers).
namespace asio {
class io_context;
}  // namespace asio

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
  asio::io_context& io_context();
  // The clock that the tasks' waits and timestamps use.
  Clock& clock() { return *clock_; }

  void stop();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
  std::vector<std::thread> workers_;
  // After the pools, so that it goes first: the system clock sets its timers on their io_context.
  std::shared_ptr<Clock> clock_;
};

}  // namespace ferrowhistle
