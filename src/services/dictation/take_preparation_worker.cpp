#include "services/dictation/take_preparation_worker.h"

#include <algorithm>
#include <chrono>

#include "core/log.h"
#include "services/audio/take_headroom.h"
#include "services/engine/speech_engine.h"
#include "services/whisper/chunk_windows.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};
// How often the worker looks for new samples: the capture appends 10 ms buffers.
constexpr auto kPass = std::chrono::milliseconds(100);
// The most copied out under one hold of the take's lock.
constexpr std::size_t kMostPerHold = 48000;
// How often, in converted samples, the worker looks for the start of the speech, and how far back
// each look reaches into what it saw before.
constexpr std::size_t kSpeechLookEvery = 8000;
constexpr std::size_t kSpeechLookBack = 1600;
// Room kept in the take ahead of the capture, so that its sound thread never grows it itself.
constexpr std::size_t kHeadroomSeconds = 30;

}  // namespace

TakePreparationWorker::TakePreparationWorker(Shared<std::vector<float>> take, std::uint32_t rate, bool denoise,
                                             HandOver hand_over)
    : take_(std::move(take)),
      preparation_(rate, denoise),
      hand_over_(std::move(hand_over)),
      thread_([this] { run(); }) {}

TakePreparationWorker::~TakePreparationWorker() {
  ahead_->drop();
  stop();
}

void TakePreparationWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TakePreparationWorker::take_new_samples() {
  audio::keep_headroom(*take_, static_cast<std::size_t>(preparation_.rate()) * kHeadroomSeconds);
  {
    auto take = take_->lock();
    // A take emptied under the worker (the stop took it, or it was cancelled) has nothing new.
    if (take->size() <= read_) return false;
    const std::size_t count = std::min(take->size() - static_cast<std::size_t>(read_), kMostPerHold);
    const auto from = take->begin() + static_cast<std::ptrdiff_t>(read_);
    piece_.assign(from, from + static_cast<std::ptrdiff_t>(count));
  }
  read_ += piece_.size();
  // A failure is kept by the preparation and answered at the finish.
  (void)preparation_.push(piece_);
  offer_heard_speech();
  offer_complete_windows();
  {
    std::lock_guard lock(mutex_);
    read_published_ = read_;
  }
  changed_.notify_all();
  return true;
}

void TakePreparationWorker::offer_heard_speech() {
  if (!hand_over_.speech) return;
  const std::span<const float> converted = preparation_.converted();
  if (!speech_start_) {
    if (converted.size() < looked_until_ + kSpeechLookEvery) return;
    const std::size_t from = looked_until_ > kSpeechLookBack ? looked_until_ - kSpeechLookBack : 0;
    const auto bounds = audio::find_speech_bounds(converted.subspan(from));
    looked_until_ = converted.size();
    if (!bounds) return;
    speech_start_ = from + bounds->start;
  }
  if (converted.size() < *speech_start_ + engine::kLanguageSpeechSamples) return;
  const auto first = converted.subspan(*speech_start_, engine::kLanguageSpeechSamples);
  std::vector<float> speech(first.begin(), first.end());
  audio::normalize_level(speech);
  if (hand_over_.speech(ahead_, std::move(speech))) hand_over_.speech = nullptr;
}

// Window k of the recognition after the stop begins k hops after the start of the speech as the
// trim finds it in the levelled take. Once the level is settled both are known, and a window goes
// as soon as speech has been heard past its end: the trim then keeps audio after it, so the stop's
// recognition has the same window with more after it, and the work is never wasted.
void TakePreparationWorker::offer_complete_windows() {
  if (!hand_over_.window) return;
  const std::size_t converted = preparation_.converted().size();
  if (const std::optional<std::vector<float>> levelled = preparation_.levelled(bounds_looked_until_, converted)) {
    bounds_looked_until_ = converted;
    heard_ = speech_bounds_.look(*levelled);
  }
  if (!heard_) return;  // the level is not settled, or no speech yet
  for (;;) {
    const std::size_t begin = heard_->start + next_window_ * whisper::kChunkHopSamples;
    const std::size_t end = begin + whisper::kChunkWindowSamples;
    if (heard_->end < end) return;
    std::optional<std::vector<float>> window = preparation_.levelled(begin, end);
    if (!window || !hand_over_.window(ahead_, next_window_, std::move(*window))) return;
    ++next_window_;
  }
}

void TakePreparationWorker::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    while (take_new_samples()) {
      std::lock_guard check(mutex_);
      if (stopping_) break;
    }
    lock.lock();
    changed_.wait_for(lock, kPass, [this] { return stopping_; });
  }
}

void TakePreparationWorker::wait_until_read(std::uint64_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return read_published_ >= count || stopping_; });
}

std::optional<std::expected<std::vector<float>, std::string>> TakePreparationWorker::finish(
    std::span<const float> take, std::uint32_t rate, bool denoise, std::optional<std::vector<float>>* levelled) {
  stop();
  const bool same_preparation =
      preparation_.rate() == rate && preparation_.denoise() == audio::suppresses_noise(rate, denoise);
  if (!same_preparation || take.size() < read_) {
    kLog.info("Take prepared as a whole: the recording worker followed another take");
    return std::nullopt;
  }
  kLog.info("Take prepared while recording: {} of {} samples, the rest after the stop", read_, take.size());
  if (auto pushed = preparation_.push(take.subspan(static_cast<std::size_t>(read_))); !pushed) {
    return std::unexpected(std::move(pushed.error()));
  }
  if (levelled == nullptr) return preparation_.finish();
  auto whole = preparation_.finish_levelled();
  if (!whole) return whole;
  *levelled = *whole;
  return preparation_.speech_of(std::move(*whole));
}

}  // namespace ferrowhistle::dictation
