#pragma once
// The signal chain a take goes through before recognition: optional noise suppression at
// 48 kHz, resampling to 16 kHz, an 80 Hz high-pass with level normalisation, and trimming of the
// silence around the speech. Every step takes samples and returns new ones; only the streamed
// form below keeps state between its calls.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ferrowhistle::audio {

// The 80 Hz high-pass (audio-EQ-cookbook biquad at 16 kHz, Q = 1/sqrt(2)), normalised by a0.
struct HighpassCoefficients {
  float b0, b1, b2, a1, a2;
};
HighpassCoefficients highpass_coefficients();

inline constexpr float kTargetRms = 0.1f;
inline constexpr float kSilentRms = 1e-8f;
// The level of a recording is measured over its first 30 s (all of a shorter one): fixed once its
// first recognition window is, so that a long take's windows can be recognised while it records
// from the samples the stop would give them.
inline constexpr std::size_t kLevelSamples = 480000;

// High-pass filter, then scale so that the first kLevelSamples have an RMS of 0.1 (clamped to
// [-1, 1]); near-silence is left as filtered.
std::vector<float> highpass_and_normalize(std::span<const float> samples);
// The scaling alone, on samples already high-passed.
void normalize_level(std::span<float> filtered);

// Sample range [start, end) of the speech in 16 kHz samples with 50 ms of lead and tail, or
// nullopt when no 10 ms frame holds speech.
struct SpeechBounds {
  std::size_t start = 0;
  std::size_t end = 0;
};
std::optional<SpeechBounds> find_speech_bounds(std::span<const float> samples);

// The stretch of `samples` that find_speech_bounds marks; empty when there is no speech.
std::vector<float> trim_silence_vad(std::span<const float> samples);

class VoiceActivityDetector;

// The speech as find_speech_bounds marks it, found on samples as they come: where it starts (with
// the lead), and where the last frame of speech heard so far ends (without the tail).
class SpeechBoundsSearch {
 public:
  SpeechBoundsSearch();
  ~SpeechBoundsSearch();
  SpeechBoundsSearch(const SpeechBoundsSearch&) = delete;
  SpeechBoundsSearch& operator=(const SpeechBoundsSearch&) = delete;

  // Looks on in `more`, the samples that follow those given before; the bounds so far once the
  // speech has begun.
  std::optional<SpeechBounds> look(std::span<const float> more);

 private:
  std::unique_ptr<VoiceActivityDetector> detector_;
  std::vector<float> partial_frame_;
  std::size_t frames_ = 0;
  std::optional<SpeechBounds> bounds_;
};

// Whether the chain suppresses noise: it does so only at 48 kHz, where the suppressor runs.
constexpr bool suppresses_noise(std::uint32_t rate, bool denoise) { return denoise && rate == 48000; }

// The whole chain; the error is "Resampling failed: {}" with the resampler's display text.
std::expected<std::vector<float>, std::string> preprocess_take_audio(std::span<const float> samples, std::uint32_t rate,
                                                                     bool denoise);

// The same chain fed while the take is recorded: suppression and conversion run on the samples
// as they arrive, and finish() does only the rest (the last frames, the high-pass with
// normalisation, the trim). The result is preprocess_take_audio's for the samples pushed.
class StreamedTakePreparation {
 public:
  StreamedTakePreparation(std::uint32_t rate, bool denoise);
  ~StreamedTakePreparation();
  StreamedTakePreparation(StreamedTakePreparation&&) noexcept;
  StreamedTakePreparation& operator=(StreamedTakePreparation&&) noexcept;

  // A failure is kept and answered again by finish().
  std::expected<void, std::string> push(std::span<const float> samples);
  std::expected<std::vector<float>, std::string> finish();
  // finish() in two steps: the whole take suppressed, converted, high-passed and normalised, then
  // the stretch of it that the trim keeps.
  std::expected<std::vector<float>, std::string> finish_levelled();
  std::vector<float> speech_of(std::vector<float> levelled);

  std::uint32_t rate() const { return rate_; }
  bool denoise() const { return denoise_; }
  std::uint64_t pushed() const { return pushed_; }
  // What has been converted to 16 kHz and high-passed so far, not yet levelled or trimmed.
  std::span<const float> converted() const;
  // The converted samples [begin, end) levelled as the finished take will be; nothing until the
  // samples that decide the level are converted (or past what is converted).
  std::optional<std::vector<float>> levelled(std::size_t begin, std::size_t end) const;

 private:
  struct Stages;
  std::uint32_t rate_;
  bool denoise_;
  std::uint64_t pushed_ = 0;
  std::unique_ptr<Stages> stages_;
};

}  // namespace ferrowhistle::audio
