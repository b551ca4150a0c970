#pragma once
// The speech model loaded at launch, before the pages ask for the engine: the load is most of a
// start on a busy computer and needs nothing of theirs. The first engine start takes the loaded
// engine over instead of loading the same file again.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ferrowhistle::whisper {
class WhisperEngine;
}
namespace ferrowhistle::platform {
class Shell;
}

namespace ferrowhistle::engine_init {

class EarlyLoad {
 public:
  EarlyLoad();
  ~EarlyLoad();
  EarlyLoad(const EarlyLoad&) = delete;
  EarlyLoad& operator=(const EarlyLoad&) = delete;

  // A load is coming: from now on it counts as running, so that a take pressed before its thread
  // began knows that an engine is on its way.
  void expect();
  // False when a load was started already: there is only one, at launch.
  bool start();
  // The load's outcome: the engine of model_path, or nothing when it did not load.
  void finish(std::string model_path, std::unique_ptr<whisper::WhisperEngine> engine);
  // Waits while a load runs, then hands its engine over when it holds model_path (once); an
  // engine of another file is dropped, so that two models are never kept.
  std::unique_ptr<whisper::WhisperEngine> take(const std::string& model_path);
  // Waits while a load runs.
  void wait();
  bool running();
  // Running, or holding an engine that the pages' engine start has not taken over yet.
  bool pending();
  // Where the check of a model file shows its progress once the pages exist; nothing before.
  void show_progress_on(platform::Shell& pages) { pages_.store(&pages); }
  platform::Shell* pages() const { return pages_.load(); }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool started_ = false;
  bool running_ = false;
  std::string model_path_;
  std::unique_ptr<whisper::WhisperEngine> engine_;
  std::atomic<platform::Shell*> pages_{nullptr};
};

}  // namespace ferrowhistle::engine_init
