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

std::vector<float> highpass_and_normalize(std::span<const float> samples) {
  std::vector<float> out(samples.size());
  if (samples.empty()) return out;
  const HighpassCoefficients c = highpass_coefficients();
  const float feedback1 = -c.a1;
  const float feedback2 = -c.a2;
  float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float x = samples[i];
    const float y = ((c.b2 * x2 + (c.b1 * x1 + c.b0 * x)) + feedback1 * y1) + feedback2 * y2;
    out[i] = y;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
  }
  float sum_of_squares = 0.0f;
  for (float y : out) sum_of_squares += y * y;
  const float rms = std::sqrt(sum_of_squares / static_cast<float>(out.size()));
  if (rms < kSilentRms) return out;
  const float gain = kTargetRms / rms;
  for (float& y : out) y = std::clamp(y * gain, -1.0f, 1.0f);
  return out;
}

std::optional<SpeechBounds> find_speech_bounds(std::span<const float> samples) {
  const std::size_t n = samples.size();
  if (n < kVadFrame) return std::nullopt;
  auto detector = VoiceActivityDetector::create();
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

std::vector<float> trim_silence_vad(std::span<const float> samples) {
  const auto bounds = find_speech_bounds(samples);
  if (!bounds) return {};
  kLog.debug("VAD trim: {}..{} of {} samples ({:.2f}s trimmed from {:.2f}s)", bounds->start, bounds->end,
             samples.size(), static_cast<double>(bounds->end - bounds->start) / 16000.0,
             static_cast<double>(samples.size()) / 16000.0);
  return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(bounds->start),
                            samples.begin() + static_cast<std::ptrdiff_t>(bounds->end));
}

struct StreamedTakePreparation::Stages {
  explicit Stages(std::uint32_t rate) : resampler(rate) {}
  std::optional<StreamDenoiser> denoiser;
  StreamResampler resampler;
  std::vector<float> clean;  // the suppressor's output on its way to the resampler
  std::vector<float> at_16k;
  std::optional<std::string> failure;

  void convert(std::span<const float> samples) {
    if (auto pushed = resampler.push(samples, at_16k); !pushed) failure = pushed.error().display();
  }
};

StreamedTakePreparation::StreamedTakePreparation(std::uint32_t rate, bool denoise)
    : rate_(rate), denoise_(rate == 48000 && denoise), stages_(std::make_unique<Stages>(rate)) {
  if (denoise_) stages_->denoiser.emplace();
}
StreamedTakePreparation::~StreamedTakePreparation() = default;
StreamedTakePreparation::StreamedTakePreparation(StreamedTakePreparation&&) noexcept = default;
StreamedTakePreparation& StreamedTakePreparation::operator=(StreamedTakePreparation&&) noexcept = default;

std::expected<void, std::string> StreamedTakePreparation::push(std::span<const float> samples) {
  Stages& s = *stages_;
  pushed_ += samples.size();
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
  return trim_silence_vad(highpass_and_normalize(s.at_16k));
}

std::expected<std::vector<float>, std::string> preprocess_take_audio(std::span<const float> samples, std::uint32_t rate,
                                                                     bool denoise) {
  StreamedTakePreparation preparation(rate, denoise);
  if (auto pushed = preparation.push(samples); !pushed) return std::unexpected(std::move(pushed.error()));
  return preparation.finish();
}

}  // namespace ferrowhistle::audio
