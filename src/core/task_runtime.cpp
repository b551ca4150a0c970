#include "core/task_runtime.h"

#include <asio/post.hpp>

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
}  // namespace

TaskRuntime::TaskRuntime(unsigned worker_threads, unsigned blocking_threads)
    : guard_(asio::make_work_guard(io_)), blocking_(blocking_threads) {
  for (unsigned i = 0; i < worker_threads; ++i) {
    workers_.emplace_back([this] { io_.run(); });
  }
}

TaskRuntime::~TaskRuntime() { stop(); }

void TaskRuntime::spawn(std::function<void()> task) {
  asio::post(io_, [task = std::move(task)] { run_guarded(task); });
}

void TaskRuntime::spawn_blocking(std::function<void()> work) {
  asio::post(blocking_, [work = std::move(work)] { run_guarded(work); });
}

void TaskRuntime::stop() {
  if (guard_) {
    guard_.reset();
    io_.stop();
    for (auto& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
    blocking_.join();
  }
}

}  // namespace ferrowhistle
