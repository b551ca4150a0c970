#pragma once
// Prepares a take for recognition while it is recorded. A thread of its own takes what the
// capture has appended to the take since its last pass (copied out under the take's lock, at
// most a second at a time) and runs the noise suppressor and the resampler on it. The audio
// callback does no more than before and never waits on this thread, and no sample can be lost:
// the take itself is the queue, however far the worker falls behind. After the stop only the
// tail, the high-pass with normalisation and the trim remain.
//
// What the engine can work on while the take records goes to it through `hand_over`: once the take
// holds enough speech, its first seconds prepared as recognition will get them (the engine finds
// the language there), and once the take passes one recognition window, each window as the
// recognition after the stop will cut it (the engine recognises it then). Both belong to the take's
// TakeAhead, which the stop hands to the engine and which is dropped with the worker.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/audio/take_preparation.h"
#include "services/engine/take_ahead.h"

namespace ferrowhistle::dictation {

class TakePreparationWorker {
 public:
  // Called on the worker's thread; each answers whether it took what it was given, and the worker
  // offers it again after its next read until it does.
  struct HandOver {
    // The first kLanguageSpeechSamples of the take's speech (16 kHz, high-passed and levelled).
    std::function<bool(const std::shared_ptr<engine::TakeAhead>& take, std::vector<float> speech)> speech;
    // Window `index` of the take, in order from the first.
    std::function<bool(const std::shared_ptr<engine::TakeAhead>& take, std::size_t index, std::vector<float> window)>
        window;
  };

  TakePreparationWorker(Shared<std::vector<float>> take, std::uint32_t rate, bool denoise, HandOver hand_over = {});
  ~TakePreparationWorker();  // drops the take's work ahead, stops the thread and waits for it

  // What the engine worked out for this take while it recorded.
  const std::shared_ptr<engine::TakeAhead>& ahead() const { return ahead_; }
  TakePreparationWorker(const TakePreparationWorker&) = delete;
  TakePreparationWorker& operator=(const TakePreparationWorker&) = delete;

  // Stops the thread, feeds the rest of the stopped take and finishes. Nothing when the worker
  // cannot stand for this take (another rate, or fewer samples than it has read): the caller
  // then prepares the whole take as before. With `levelled`, that also receives the take before
  // its trim (what the speaker-label engine is given).
  std::optional<std::expected<std::vector<float>, std::string>> finish(
      std::span<const float> take, std::uint32_t rate, bool denoise,
      std::optional<std::vector<float>>* levelled = nullptr);

  // Blocks until the worker has taken at least `count` samples (tests and benchmarks).
  void wait_until_read(std::uint64_t count);

 private:
  void run();
  bool take_new_samples();
  void offer_heard_speech();
  void offer_complete_windows();
  void stop();

  Shared<std::vector<float>> take_;
  audio::StreamedTakePreparation preparation_;
  std::uint64_t read_ = 0;  // written by the worker thread only until it is stopped
  std::vector<float> piece_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::uint64_t read_published_ = 0;
  // Worker thread only: where the speech starts in the converted samples, and how far it looked;
  // the speech in the levelled take as the trim will find it, and the next window to offer.
  HandOver hand_over_;
  std::optional<std::size_t> speech_start_;
  std::size_t looked_until_ = 0;
  audio::SpeechBoundsSearch speech_bounds_;
  std::optional<audio::SpeechBounds> heard_;
  std::size_t bounds_looked_until_ = 0;
  std::size_t next_window_ = 0;
  std::shared_ptr<engine::TakeAhead> ahead_ = std::make_shared<engine::TakeAhead>();
  std::thread thread_;
};

}  // namespace ferrowhistle::dictation
