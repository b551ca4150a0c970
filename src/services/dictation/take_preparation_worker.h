#pragma once
// Prepares a take for recognition while it is recorded. A thread of its own takes what the
// capture has appended to the take since its last pass (copied out under the take's lock, at
// most a second at a time) and runs the noise suppressor and the resampler on it. The audio
// callback does no more than before and never waits on this thread, and no sample can be lost:
// the take itself is the queue, however far the worker falls behind. After the stop only the
// tail, the high-pass with normalisation and the trim remain.
//
// Once the take holds enough speech, the worker hands its first seconds, prepared as recognition
// will get them, to `speech_heard` (the engine finds the language there while the take records).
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

namespace ferrowhistle::dictation {

class TakePreparationWorker {
 public:
  // Called on the worker's thread with the first kLanguageSpeechSamples of the take's speech (16 kHz,
  // high-passed and levelled) and whether the take is still wanted then, which turns false once
  // the worker is dropped (the take was cancelled or is done). Answers whether it took them;
  // the worker offers them again after its next read until it does.
  using SpeechHeard = std::function<bool(std::vector<float> speech, std::function<bool()> wanted)>;

  TakePreparationWorker(Shared<std::vector<float>> take, std::uint32_t rate, bool denoise,
                        SpeechHeard speech_heard = {});
  ~TakePreparationWorker();  // stops the thread and waits for it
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
  void stop();

  Shared<std::vector<float>> take_;
  audio::StreamedTakePreparation preparation_;
  std::uint64_t read_ = 0;  // written by the worker thread only until it is stopped
  std::vector<float> piece_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::uint64_t read_published_ = 0;
  // Worker thread only: where the speech starts in the converted samples, and how far it looked.
  SpeechHeard speech_heard_;
  std::optional<std::size_t> speech_start_;
  std::size_t looked_until_ = 0;
  std::shared_ptr<std::atomic<bool>> dropped_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace ferrowhistle::dictation
