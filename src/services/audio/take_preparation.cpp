#include "services/audio/take_preparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/log.h"
#include "services/audio/denoise.h"
#include "services/audio/resample.h"
#include "services/audio/voice_activity.h"

namespace ferrowhistle::audio {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::audio"};

constexpr std::size_t kVadFrame = 160;   // 10 ms at 16 kHz
constexpr std::size_t kVadMargin = 800;  // 50 ms of lead and of tail around the speech

std::int16_t to_pcm16(float sample) {
  return static_cast<std::int16_t>(std::clamp(sample * 32767.0f, -32768.0f, 32767.0f));
}

}  // namespace

HighpassCoefficients highpass_coefficients() {
  // Computed in single precision, as the filter runs.
  const float w0 = 2.0f * std::numbers::pi_v<float> * 80.0f / 16000.0f;
  const float cos_w0 = std::cos(w0);
  const float alpha = std::sin(w0) / (2.0f * (1.0f / std::sqrt(2.0f)));
  const float a0 = 1.0f + alpha;
  return HighpassCoefficients{
      ((1.0f + cos_w0) / 2.0f) / a0, (-(1.0f + cos_w0)) / a0, ((1.0f + cos_w0) / 2.0f) / a0,
      (-2.0f * cos_w0) / a0,         (1.0f - alpha) / a0,
  };
}

namespace {

// The high-pass run over a take piece by piece, adding up the squares of what it gives over the
// samples that decide the level in the same order as over the whole take, so that the level and
// the samples come out bit for bit the same however the take was cut.
class HighpassRun {
 public:
  void filter(std::span<float> samples) {
    for (float& sample : samples) {
      const float x = sample;
      const float y = ((c_.b2 * x2_ + (c_.b1 * x1_ + c_.b0 * x)) + feedback1_ * y1_) + feedback2_ * y2_;
      sample = y;
      x2_ = x1_;
      x1_ = x;
      y2_ = y1_;
      y1_ = y;
      if (counted_ < kLevelSamples) {
        sum_of_squares_ += y * y;
        ++counted_;
      }
    }
  }
  // The sum over the first min(filtered, kLevelSamples) samples, and that count.
  float sum_of_squares() const { return sum_of_squares_; }
  std::size_t counted() const { return counted_; }

 private:
  HighpassCoefficients c_ = highpass_coefficients();
  float feedback1_ = -c_.a1;
  float feedback2_ = -c_.a2;
  float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
  float sum_of_squares_ = 0.0f;
  std::size_t counted_ = 0;
};

// The gain that brings `count` samples whose squares sum to `sum_of_squares` to an RMS of 0.1;
// none for near-silence, which is left as it is.
std::optional<float> level_gain(float sum_of_squares, std::size_t count) {
  if (count == 0) return std::nullopt;
  const float rms = std::sqrt(sum_of_squares / static_cast<float>(count));
  if (rms < kSilentRms) return std::nullopt;
  return kTargetRms / rms;
}

float levelled_sample(float y, std::optional<float> gain) { return gain ? std::clamp(y * *gain, -1.0f, 1.0f) : y; }

void normalize(std::span<float> filtered, float sum_of_squares, std::size_t count) {
  const std::optional<float> gain = level_gain(sum_of_squares, count);
  if (!gain) return;
  for (float& y : filtered) y = levelled_sample(y, gain);
}

void log_trim(const SpeechBounds& bounds, std::size_t count) {
  kLog.debug("VAD trim: {}..{} of {} samples ({:.2f}s trimmed from {:.2f}s)", bounds.start, bounds.end, count,
             static_cast<double>(bounds.end - bounds.start) / 16000.0, static_cast<double>(count) / 16000.0);
}

}  // namespace

void normalize_level(std::span<float> filtered) {
  float sum_of_squares = 0.0f;
  const std::span<float> measured = filtered.first(std::min(filtered.size(), kLevelSamples));
  for (const float y : measured) sum_of_squares += y * y;
  normalize(filtered, sum_of_squares, measured.size());
}

std::vector<float> highpass_and_normalize(std::span<const float> samples) {
  std::vector<float> out(samples.begin(), samples.end());
  HighpassRun run;
  run.filter(out);
  normalize(out, run.sum_of_squares(), run.counted());
  return out;
}

namespace {

// With a detector made beforehand and not yet fed; none keeps the whole take, as when one cannot
// be made.
std::optional<SpeechBounds> find_speech_bounds_with(std::span<const float> samples,
                                                    std::unique_ptr<VoiceActivityDetector> detector) {
  const std::size_t n = samples.size();
  if (n < kVadFrame) return std::nullopt;
  if (!detector) {
    // Without a detector nothing can be trimmed safely: keep the whole take.
    kLog.warn("Voice activity detector unavailable; keeping the whole take");
    return SpeechBounds{0, n};
  }
  detector->set_sample_rate(16000);
  detector->set_mode(0);

  std::optional<std::size_t> first;
  std::size_t last = 0;
  std::array<std::int16_t, kVadFrame> pcm{};
  for (std::size_t frame = 0; (frame + 1) * kVadFrame <= n; ++frame) {
    for (std::size_t i = 0; i < kVadFrame; ++i) pcm[i] = to_pcm16(samples[frame * kVadFrame + i]);
    if (detector->process(pcm.data(), pcm.size()) != 1) continue;
    if (!first) first = frame;
    last = frame;
  }
  if (!first) return std::nullopt;
  const std::size_t lead_start = *first * kVadFrame;
  return SpeechBounds{lead_start > kVadMargin ? lead_start - kVadMargin : 0,
                      std::min(n, last * kVadFrame + kVadFrame + kVadMargin)};
}

void keep_speech_only(std::vector<float>& samples, std::unique_ptr<VoiceActivityDetector> detector) {
  const auto bounds = find_speech_bounds_with(samples, std::move(detector));
  if (!bounds) {
    samples.clear();
    return;
  }
  log_trim(*bounds, samples.size());
  samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(bounds->end), samples.end());
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(bounds->start));
}

}  // namespace

std::optional<SpeechBounds> find_speech_bounds(std::span<const float> samples) {
  return find_speech_bounds_with(samples, VoiceActivityDetector::create());
}

std::vector<float> trim_silence_vad(std::span<const float> samples) {
  const auto bounds = find_speech_bounds(samples);
  if (!bounds) return {};
  log_trim(*bounds, samples.size());
  return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(bounds->start),
                            samples.begin() + static_cast<std::ptrdiff_t>(bounds->end));
}

SpeechBoundsSearch::SpeechBoundsSearch() : detector_(VoiceActivityDetector::create()) {
  if (detector_) {
    detector_->set_sample_rate(16000);
    detector_->set_mode(0);
  }
}

SpeechBoundsSearch::~SpeechBoundsSearch() = default;

std::optional<SpeechBounds> SpeechBoundsSearch::look(std::span<const float> more) {
  partial_frame_.insert(partial_frame_.end(), more.begin(), more.end());
  std::array<std::int16_t, kVadFrame> pcm{};
  std::size_t used = 0;
  for (; used + kVadFrame <= partial_frame_.size(); used += kVadFrame, ++frames_) {
    bool voiced = true;  // as find_speech_bounds without a detector: the whole take is kept
    if (detector_) {
      for (std::size_t i = 0; i < kVadFrame; ++i) pcm[i] = to_pcm16(partial_frame_[used + i]);
      voiced = detector_->process(pcm.data(), pcm.size()) == 1;
    }
    if (!voiced) continue;
    const std::size_t frame_start = frames_ * kVadFrame;
    if (!bounds_) bounds_ = SpeechBounds{detector_ ? (frame_start > kVadMargin ? frame_start - kVadMargin : 0) : 0, 0};
    bounds_->end = frame_start + kVadFrame;
  }
  partial_frame_.erase(partial_frame_.begin(), partial_frame_.begin() + static_cast<std::ptrdiff_t>(used));
  return bounds_;
}

struct StreamedTakePreparation::Stages {
  explicit Stages(std::uint32_t rate) : resampler(rate) {}
  std::optional<StreamDenoiser> denoiser;
  StreamResampler resampler;
  std::vector<float> clean;   // the suppressor's output on its way to the resampler
  std::vector<float> at_16k;  // high-passed up to `filtered`
  HighpassRun highpass;
  std::size_t filtered = 0;
  // Made with the first samples: the module's first start in a process is slow.
  std::optional<std::unique_ptr<VoiceActivityDetector>> detector;
  std::optional<std::string> failure;

  void convert(std::span<const float> samples) {
    if (auto pushed = resampler.push(samples, at_16k); !pushed) failure = pushed.error().display();
    filter_new_samples();
  }
  void filter_new_samples() {
    if (at_16k.size() <= filtered) return;
    highpass.filter(std::span(at_16k).subspan(filtered));
    filtered = at_16k.size();
  }
};

StreamedTakePreparation::StreamedTakePreparation(std::uint32_t rate, bool denoise)
    : rate_(rate), denoise_(suppresses_noise(rate, denoise)), stages_(std::make_unique<Stages>(rate)) {
  if (denoise_) stages_->denoiser.emplace();
}
StreamedTakePreparation::~StreamedTakePreparation() = default;
StreamedTakePreparation::StreamedTakePreparation(StreamedTakePreparation&&) noexcept = default;
StreamedTakePreparation& StreamedTakePreparation::operator=(StreamedTakePreparation&&) noexcept = default;

std::span<const float> StreamedTakePreparation::converted() const {
  return std::span<const float>(stages_->at_16k).first(std::min(stages_->filtered, stages_->at_16k.size()));
}

std::optional<std::vector<float>> StreamedTakePreparation::levelled(std::size_t begin, std::size_t end) const {
  const Stages& s = *stages_;
  const std::span<const float> samples = converted();
  if (s.highpass.counted() < kLevelSamples || begin > end || end > samples.size()) return std::nullopt;
  const std::optional<float> gain = level_gain(s.highpass.sum_of_squares(), s.highpass.counted());
  std::vector<float> out(samples.begin() + static_cast<std::ptrdiff_t>(begin),
                         samples.begin() + static_cast<std::ptrdiff_t>(end));
  for (float& y : out) y = levelled_sample(y, gain);
  return out;
}

std::expected<void, std::string> StreamedTakePreparation::push(std::span<const float> samples) {
  Stages& s = *stages_;
  pushed_ += samples.size();
  if (!s.detector) s.detector = VoiceActivityDetector::create();
  if (!s.failure) {
    if (s.denoiser) {
      s.denoiser->push(samples, s.clean);
      s.convert(s.clean);
      s.clean.clear();
    } else {
      s.convert(samples);
    }
  }
  if (s.failure) return std::unexpected("Resampling failed: " + *s.failure);
  return {};
}

std::expected<std::vector<float>, std::string> StreamedTakePreparation::finish() {
  auto levelled = finish_levelled();
  if (!levelled) return levelled;
  return speech_of(std::move(*levelled));
}

std::vector<float> StreamedTakePreparation::speech_of(std::vector<float> levelled) {
  Stages& s = *stages_;
  keep_speech_only(levelled, s.detector ? std::move(*s.detector) : VoiceActivityDetector::create());
  s.detector.reset();
  return levelled;
}

std::expected<std::vector<float>, std::string> StreamedTakePreparation::finish_levelled() {
  Stages& s = *stages_;
  if (!s.failure && s.denoiser) {
    s.denoiser->finish(s.clean);
    s.convert(s.clean);
    std::vector<float>().swap(s.clean);
  }
  if (!s.failure) {
    if (auto finished = s.resampler.finish(s.at_16k); !finished) s.failure = finished.error().display();
  }
  if (s.failure) return std::unexpected("Resampling failed: " + *s.failure);
  float sum_of_squares = 0.0f;
  std::size_t counted = 0;
  if (s.at_16k.size() < s.filtered && s.at_16k.size() < kLevelSamples) {
    // The converter's last call took back samples already counted; the rest is filtered as it
    // stands (the filter looks only backwards), its level is summed again.
    for (float y : s.at_16k) sum_of_squares += y * y;
    counted = s.at_16k.size();
  } else {
    // Taken back, if at all, past the samples that decide the level.
    s.filter_new_samples();
    sum_of_squares = s.highpass.sum_of_squares();
    counted = s.highpass.counted();
  }
  std::vector<float> samples = std::move(s.at_16k);
  normalize(samples, sum_of_squares, counted);
  return samples;
}

std::expected<std::vector<float>, std::string> preprocess_take_audio(std::span<const float> samples, std::uint32_t rate,
                                                                     bool denoise) {
  StreamedTakePreparation preparation(rate, denoise);
  if (auto pushed = preparation.push(samples); !pushed) return std::unexpected(std::move(pushed.error()));
  return preparation.finish();
}

}  // namespace ferrowhistle::audio
