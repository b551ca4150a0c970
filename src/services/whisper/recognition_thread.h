#pragma once
// The one long-lived thread an engine's recognition runs on. whisper.cpp's OpenMP runtime keeps
// a team of workers per calling thread and glibc a memory arena per thread, so passes started
// from whichever pool thread happened to take the job left a team and an arena behind on each;
// on one thread there is one team and one arena, and the freed pass buffers go back to the
// system after every pass.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace ferrowhistle::whisper {

class RecognitionThread {
 public:
  RecognitionThread();
  // Finishes the work already handed in, then joins the thread.
  ~RecognitionThread();
  RecognitionThread(const RecognitionThread&) = delete;
  RecognitionThread& operator=(const RecognitionThread&) = delete;

  // Runs `work` on the thread and waits for its result (or its exception). Work handed in from
  // the thread itself runs at once.
  template <class F>
  auto run(F work) -> std::invoke_result_t<F> {
    using Result = std::invoke_result_t<F>;
    if (std::this_thread::get_id() == thread_.get_id()) return work();
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future.get();
  }

  // Hands `work` to the thread and returns at once. It runs in turn with the other work, before
  // the thread ends; an exception it throws is dropped.
  void run_later(std::function<void()> work);

  std::thread::id id() const { return thread_.get_id(); }

 private:
  void post(std::function<void()> work);
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the queue exists
};

}  // namespace ferrowhistle::whisper
