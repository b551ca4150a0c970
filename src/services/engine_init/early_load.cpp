/*
 * Hands one engine from the thread that loads it to the one that takes it, with a mutex and a
 * condition variable guarding the state. Once `expect` or `start` has marked a load as running,
 * `wait` and `take` block until `finish`, so `finish` must be called even when the load failed.
 */
#include "services/engine_init/early_load.h"

#include <utility>

#include "services/whisper/whisper_engine.h"

namespace ferrowhistle::engine_init {

// Defined here, where WhisperEngine is complete, because the header only declares it and the
// unique_ptr member must be able to delete it.
EarlyLoad::EarlyLoad() = default;
EarlyLoad::~EarlyLoad() = default;

void EarlyLoad::expect() {
  const std::lock_guard lock(mutex_);
  // Ignored once a load has started; setting it after `finish` would leave waiters blocked.
  if (!started_) running_ = true;
}

bool EarlyLoad::start() {
  const std::lock_guard lock(mutex_);
  if (started_) return false;
  started_ = true;
  running_ = true;
  return true;
}

void EarlyLoad::finish(std::string model_path, std::unique_ptr<whisper::WhisperEngine> engine) {
  {
    const std::lock_guard lock(mutex_);
    model_path_ = std::move(model_path);
    engine_ = std::move(engine);
    running_ = false;
  }
  finished_.notify_all();
}

void EarlyLoad::wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return !running_; });
}

bool EarlyLoad::running() {
  const std::lock_guard lock(mutex_);
  return running_;
}

bool EarlyLoad::pending() {
  const std::lock_guard lock(mutex_);
  return running_ || engine_ != nullptr;
}

std::unique_ptr<whisper::WhisperEngine> EarlyLoad::take(const std::string& model_path) {
  std::unique_ptr<whisper::WhisperEngine> engine;
  bool same_file = false;
  {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return !running_; });
    // Leaves the member null, so a second call gets nothing.
    engine = std::move(engine_);
    same_file = model_path_ == model_path;
  }
  // Destroys an unwanted engine after the lock is released, so other callers do not wait for that.
  if (!same_file) engine.reset();
  return engine;
}

}  // namespace ferrowhistle::engine_init
