// The take prepared while it is recorded: a capture thread appends 10 ms buffers to the take as
// the real callback does, the worker follows it, and after the stop the prepared samples are
// the whole take's preparation, sample for sample, and its untrimmed form the speaker-label audio.
// What it hands the engine while the take records is what the recognition after the stop would use.
#include "services/dictation/take_preparation_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <thread>
#include <utility>

#include "services/dictation/post_stop_pipeline.h"
#include "services/engine/speech_engine.h"
#include "services/whisper/chunk_windows.h"

namespace ferrowhistle::dictation {
namespace {

// Voiced bursts over a low noise floor, with clipped peaks.
std::vector<float> take_at_48k(std::size_t count) {
  std::vector<float> out(count);
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.003f);
  double phase = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    const bool talking = std::fmod(t, 1.5) < 1.0;
    phase += 2.0 * std::numbers::pi * (140.0 + 20.0 * std::sin(t)) / 48000.0;
    const double voice = talking ? 0.8 * std::sin(phase) + 0.6 * std::sin(3 * phase) : 0.0;
    out[i] = std::clamp(static_cast<float>(voice) + noise(random), -1.0f, 1.0f);
  }
  return out;
}

class TakePreparationWorkerTest : public ::testing::Test {
 protected:
  Shared<std::vector<float>> buffer_ = std::make_shared<Guarded<std::vector<float>>>();

  // Appends samples[from, to) in 10 ms buffers, as the capture callback does.
  void capture(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; at += 480) {
      auto take = buffer_->lock();
      take->insert(take->end(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                   samples.begin() + static_cast<std::ptrdiff_t>(std::min(at + 480, to)));
    }
  }
  std::vector<float> stop() { return std::exchange(*buffer_->lock(), {}); }
};

TEST_F(TakePreparationWorkerTest, TheStoppedTakeIsTheWholeTakesPreparation) {
  // Stopped mid-frame, with and without suppression.
  const std::vector<float> samples = take_at_48k(48000 * 3 + 123);
  for (const bool denoise : {true, false}) {
    SCOPED_TRACE(denoise);
    TakePreparationWorker worker(buffer_, 48000, denoise);
    std::thread capturing([&] { capture(samples, 0, 48000 * 2); });
    capturing.join();
    worker.wait_until_read(48000 * 2);
    capture(samples, 48000 * 2, samples.size());  // the tail the worker may not have seen
    const std::vector<float> take = stop();
    ASSERT_EQ(take, samples);
    std::optional<std::vector<float>> levelled;
    const auto prepared = worker.finish(take, 48000, denoise, denoise ? &levelled : nullptr);
    ASSERT_TRUE(prepared.has_value());
    ASSERT_TRUE(prepared->has_value());
    EXPECT_EQ(**prepared, *audio::preprocess_take_audio(samples, 48000, denoise));
    // Suppressed, the take before its trim is the speaker-label engine's audio, made once.
    if (denoise) {
      ASSERT_TRUE(levelled.has_value());
      EXPECT_EQ(*levelled, *speaker_label_audio(samples, 48000));
    }
  }
}

TEST_F(TakePreparationWorkerTest, ATakeItDidNotFollowIsPreparedAsAWhole) {
  const std::vector<float> samples = take_at_48k(48000);
  {
    TakePreparationWorker worker(buffer_, 48000, true);
    capture(samples, 0, samples.size());
    worker.wait_until_read(samples.size());
    const std::vector<float> take = stop();
    EXPECT_FALSE(worker.finish(take, 44100, true).has_value());  // the device's rate changed
  }
  {
    TakePreparationWorker worker(buffer_, 48000, true);
    capture(samples, 0, samples.size());
    worker.wait_until_read(samples.size());
    (void)stop();
    EXPECT_FALSE(worker.finish(std::span(samples).first(100), 48000, true).has_value());
  }
  {
    TakePreparationWorker worker(buffer_, 48000, true);
    EXPECT_FALSE(worker.finish(samples, 48000, false).has_value());  // another preparation asked for
  }
}

TEST_F(TakePreparationWorkerTest, ACancelledTakeDropsTheWorkerWhileTheCaptureRuns) {
  const std::vector<float> samples = take_at_48k(48000 * 2);
  auto worker = std::make_shared<TakePreparationWorker>(buffer_, 48000, true);
  std::thread capturing([&] { capture(samples, 0, samples.size()); });
  worker.reset();
  capturing.join();
  EXPECT_EQ(*buffer_->lock(), samples);  // the take lost nothing to the worker
}

// The take's first seconds of speech go out once, while it records, prepared as recognition gets
// them; silence before the speech is left out, a take of silence hands nothing over, a hand-over
// refused is offered again, and the take stops being wanted when its worker is dropped.
TEST_F(TakePreparationWorkerTest, TheFirstSecondsOfSpeechAreHandedOverOnceWhileTheTakeRecords) {
  struct Offer {
    std::vector<float> speech;
    std::shared_ptr<engine::TakeAhead> take;
  };
  std::vector<Offer> offers;
  std::atomic<bool> taking{false};
  const TakePreparationWorker::HandOver hand_over{
      .speech =
          [&](const std::shared_ptr<engine::TakeAhead>& take, std::vector<float> speech) {
            offers.push_back({std::move(speech), take});
            return taking.load();
          },
      .window = nullptr};
  std::vector<float> samples(48000, 0.0f);  // a second of silence before the speech
  const std::vector<float> speech = take_at_48k(48000 * 5);
  samples.insert(samples.end(), speech.begin(), speech.end());

  auto worker = std::make_shared<TakePreparationWorker>(buffer_, 48000, false, hand_over);
  capture(samples, 0, 48000 * 5);
  worker->wait_until_read(48000 * 5);
  ASSERT_GE(offers.size(), 1U) << "four seconds of speech after the silence hold three";
  const std::size_t refused = offers.size();
  taking.store(true);
  capture(samples, 48000 * 5, 48000 * 5 + 480);
  worker->wait_until_read(48000 * 5 + 480);
  ASSERT_EQ(offers.size(), refused + 1) << "refused: offered again after the next read";
  capture(samples, 48000 * 5 + 480, samples.size());
  worker->wait_until_read(samples.size());
  ASSERT_EQ(offers.size(), refused + 1) << "taken: never again";
  for (const Offer& offer : offers) EXPECT_EQ(offer.speech, offers.front().speech) << "always the same seconds";

  const std::vector<float>& first = offers.back().speech;
  ASSERT_EQ(first.size(), engine::kLanguageSpeechSamples);
  float sum_of_squares = 0.0f;
  for (const float y : first) sum_of_squares += y * y;
  EXPECT_NEAR(std::sqrt(sum_of_squares / static_cast<float>(first.size())), audio::kTargetRms, 0.005f) << "levelled";
  float loudest_early = 0.0f;  // the speech starts within the lead the trim keeps, not a second in
  for (std::size_t i = 0; i < 1600; ++i) loudest_early = std::max(loudest_early, std::fabs(first[i]));
  EXPECT_GT(loudest_early, 0.05f);

  ASSERT_EQ(offers.back().take, worker->ahead()) << "handed over for this take";
  EXPECT_FALSE(offers.back().take->dropped());
  worker.reset();
  EXPECT_TRUE(offers.back().take->dropped()) << "the take was cancelled or is done";

  offers.clear();
  (void)stop();
  {
    TakePreparationWorker quiet(buffer_, 48000, false, hand_over);
    capture(std::vector<float>(48000 * 5, 0.0f), 0, 48000 * 5);
    quiet.wait_until_read(48000 * 5);
  }
  EXPECT_TRUE(offers.empty()) << "no speech, nothing to find a language in";
}

// A take past one window: each window goes out, in order, once speech has been heard past its end
// (and again when refused), cut and levelled exactly as the recognition after the stop cuts the
// finished take, whatever came before the speech; so every window that goes out is one the stop
// uses, and every window but the stop's last goes out.
TEST_F(TakePreparationWorkerTest, AWindowGoesOutOnceSpokenPastCutAsTheStopCutsTheTake) {
  struct Case {
    const char* name;
    std::size_t silence_before;  // at 48 kHz
    std::size_t speech;
    std::size_t silence_after;
    bool denoise;
  };
  for (const Case c : {Case{"speech from the start", 0, 48000 * 62, 0, false},
                       Case{"after a pause, suppressed", 48000 * 2 + 777, 48000 * 57, 0, true},
                       Case{"silent at the end of the second window", 0, 48000 * 48, 48000 * 12, false}}) {
    SCOPED_TRACE(c.name);
    (void)stop();
    std::vector<float> samples(c.silence_before, 0.0f);
    const std::vector<float> voiced = take_at_48k(c.speech);
    samples.insert(samples.end(), voiced.begin(), voiced.end());
    samples.resize(samples.size() + c.silence_after, 0.0f);
    std::vector<std::pair<std::size_t, std::vector<float>>> windows;
    bool refuse_next = true;
    const TakePreparationWorker::HandOver hand_over{
        .speech = nullptr,
        .window = [&](const std::shared_ptr<engine::TakeAhead>&, std::size_t index, std::vector<float> window) {
          if (std::exchange(refuse_next, false)) return false;  // the engine was busy once
          windows.emplace_back(index, std::move(window));
          return true;
        }};
    TakePreparationWorker worker(buffer_, 48000, c.denoise, hand_over);
    capture(samples, 0, samples.size());
    worker.wait_until_read(samples.size());
    const std::vector<float> take = stop();
    const auto prepared = worker.finish(take, 48000, c.denoise);
    ASSERT_TRUE(prepared && prepared->has_value());
    const std::vector<float>& final_take = **prepared;
    const std::vector<whisper::ChunkWindow> cut = whisper::chunk_windows(final_take.size());
    ASSERT_GE(cut.size(), 2U);
    ASSERT_EQ(windows.size(), cut.size() - 1);
    for (std::size_t k = 0; k < windows.size(); ++k) {
      EXPECT_EQ(windows[k].first, k) << "in order";
      const std::vector<float> expected(final_take.begin() + static_cast<std::ptrdiff_t>(cut[k].begin),
                                        final_take.begin() + static_cast<std::ptrdiff_t>(cut[k].end));
      EXPECT_TRUE(windows[k].second == expected) << "window " << k << " is the stop's, sample for sample";
    }
  }
}

// A take within one window hands none out.
TEST_F(TakePreparationWorkerTest, ATakeWithinOneWindowHandsNoWindowOut) {
  int handed = 0;
  const TakePreparationWorker::HandOver hand_over{
      .speech = nullptr, .window = [&](const std::shared_ptr<engine::TakeAhead>&, std::size_t, std::vector<float>) {
        ++handed;
        return true;
      }};
  const std::vector<float> samples = take_at_48k(48000 * 29);
  TakePreparationWorker worker(buffer_, 48000, false, hand_over);
  capture(samples, 0, samples.size());
  worker.wait_until_read(samples.size());
  EXPECT_EQ(handed, 0);
}

}  // namespace
}  // namespace ferrowhistle::dictation
