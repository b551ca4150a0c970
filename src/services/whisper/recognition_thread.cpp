#include "services/whisper/recognition_thread.h"

#include <malloc.h>
#include <pthread.h>

namespace ferrowhistle::whisper {

RecognitionThread::RecognitionThread() : thread_([this] { loop(); }) {}

RecognitionThread::~RecognitionThread() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RecognitionThread::post(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void RecognitionThread::run_later(std::function<void()> work) {
  post([work = std::move(work)] {
    try {
      work();
    } catch (...) {  // nobody waits for this work's result
    }
  });
}

void RecognitionThread::loop() {
  pthread_setname_np(pthread_self(), "recognition");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();  // a packaged task: its exception goes to the waiting caller
    work = nullptr;
    lock.lock();
    if (queue_.empty()) {
      lock.unlock();
      // A pass frees tens to hundreds of MiB of buffers; hand them back rather than keep them
      // in this thread's arena until the next pass.
      malloc_trim(0);
      lock.lock();
    }
  }
}

}  // namespace ferrowhistle::whisper
