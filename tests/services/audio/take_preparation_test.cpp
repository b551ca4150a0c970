#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rnnoise.h>

#include <algorithm>
#include <array>
#include <random>
#include <span>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "services/audio/denoise.h"
#include "services/audio/resample.h"
#include "services/audio/take_preparation.h"
#include "services/audio/voice_activity.h"
#include "speech_fixture.h"

namespace ferrowhistle::audio {
namespace {

using testing::rms;
using testing::speech_fixture;

std::vector<float> sine(double frequency, double amplitude, std::size_t count, int rate) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] =
        static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
  }
  return out;
}

std::size_t expected_length(std::size_t n, std::uint32_t rate) {
  return static_cast<std::size_t>(std::llround(static_cast<double>(n) * 16000.0 / rate));
}

// --- resampling -------------------------------------------------------------------------------

TEST(ResampleTest, OutputCoversTheWholeTake) {
  struct Case {
    std::size_t n;
    std::uint32_t rate;
  };
  const Case cases[] = {{48000, 48000}, {47999, 48000},         {48001, 48000}, {1, 48000},     {2, 48000},
                        {3, 48000},     {100000, 48000},        {44100, 44100}, {44101, 44100}, {12345, 44100},
                        {8000, 8000},   {22050 * 3 + 7, 22050}, {96000, 96000}, {5, 11025}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " samples at " << c.rate << " Hz");
    const std::vector<float> input(c.n, 0.25f);
    for (auto* resample : {&resample_to_16k, &resample_to_16k_flush}) {
      auto out = (*resample)(input, c.rate);
      ASSERT_TRUE(out.has_value()) << out.error().display();
      EXPECT_EQ(out->size(), expected_length(c.n, c.rate));
    }
  }
}

TEST(ResampleTest, SixteenKilohertzAndEmptyInputPassThrough) {
  const std::vector<float> input{0.1f, -0.2f, 0.3f};
  EXPECT_EQ(*resample_to_16k(input, 16000), input);
  EXPECT_TRUE(resample_to_16k({}, 48000)->empty());
  EXPECT_TRUE(resample_to_16k_flush({}, 44100)->empty());
}

TEST(ResampleTest, OutputIsTimeAligned) {
  std::vector<float> input(48000, 0.0f);
  input[24000] = 1.0f;
  auto out = resample_to_16k(input, 48000);
  ASSERT_TRUE(out.has_value());
  const auto peak =
      std::max_element(out->begin(), out->end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_NEAR(static_cast<double>(peak - out->begin()), 8000.0, 1.0);
}

TEST(ResampleTest, InvalidRateIsAResamplingError) {
  const std::vector<float> input(100, 0.1f);
  auto out = resample_to_16k(input, 0);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind, AudioError::Resampling);
  EXPECT_THAT(out.error().display(), ::testing::StartsWith("Resampling error: "));

  auto prepared = preprocess_take_audio(input, 0, true);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_THAT(prepared.error(), ::testing::StartsWith("Resampling failed: Resampling error: "));
}

// A take that ends mid-sound (a tone burst right up to the last sample) keeps its ending.
TEST(ResampleTest, TheLastSoundOfTheTakeSurvives) {
  const auto& f = speech_fixture();
  ASSERT_FALSE(f.tone_ending.empty()) << "espeak-ng and sox are needed";
  auto out = resample_to_16k(f.tone_ending, 48000);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), expected_length(f.tone_ending.size(), 48000));
  const double tone_rms = f.tone_amplitude / std::numbers::sqrt2;
  // The final 10 ms still carry the full tone.
  EXPECT_NEAR(rms(*out, out->size() - 160, out->size()), tone_rms, tone_rms * 0.1);
  // ... and the whole burst is there at full level.
  const auto burst = static_cast<std::size_t>(f.tone_seconds * 16000);
  EXPECT_NEAR(rms(*out, out->size() - burst + 16, out->size()), tone_rms, tone_rms * 0.05);
}

// --- denoise ----------------------------------------------------------------------------------

// A stream converted as its pieces arrive (a WAV buffer, a decoder's frame, one sample at a
// time) gives the whole take's conversion, sample for sample.
TEST(ResampleTest, StreamedInAnyPiecesIsTheWholeConversion) {
  struct Case {
    std::uint32_t rate;
    std::size_t count;
    std::size_t piece;
  };
  for (const Case c : {Case{44100, 44100 * 2 + 777, 4096}, Case{48000, 48000 * 3, 1152}, Case{22050, 5000, 1},
                       Case{8000, 8000 * 2 + 1, 8000 + 3}, Case{16000, 20000, 999}}) {
    SCOPED_TRACE(c.rate);
    const std::vector<float> input = sine(300.0, 0.4, c.count, static_cast<int>(c.rate));
    const auto whole = resample_to_16k(input, c.rate);
    ASSERT_TRUE(whole);
    std::vector<float> streamed = {0.5f};  // what the caller already held stays in front
    StreamResampler stream(c.rate);
    for (std::size_t at = 0; at < input.size(); at += c.piece) {
      ASSERT_TRUE(stream.push(std::span(input).subspan(at, std::min(c.piece, input.size() - at)), streamed));
    }
    ASSERT_TRUE(stream.finish(streamed));
    EXPECT_EQ(stream.input_count(), c.count);
    ASSERT_EQ(streamed.size(), whole->size() + 1);
    EXPECT_EQ(streamed.front(), 0.5f);
    EXPECT_TRUE(std::equal(whole->begin(), whole->end(), streamed.begin() + 1));
  }
}

TEST(DenoiseTest, LengthAndDiscardedFirstFrame) {
  EXPECT_TRUE(denoise_48k({}).empty());
  const auto input = sine(440.0, 0.3, 481, 48000);
  const auto out = denoise_48k(input);
  ASSERT_EQ(out.size(), 481u);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 480, [](float v) { return v == 0.0f; }));
  for (float v : out) EXPECT_LE(std::fabs(v), 1.0f);
}

// The suppressor fed frame by frame as plainly as possible: zero-padded frames, the first
// frame's output dropped for zeros, each sample scaled back and clamped.
std::vector<float> reference_denoise(std::span<const float> samples) {
  std::vector<float> out;
  if (samples.empty()) return out;
  DenoiseState* state = rnnoise_create(nullptr);
  for (std::size_t start = 0; start < samples.size(); start += 480) {
    const std::size_t length = std::min<std::size_t>(480, samples.size() - start);
    std::array<float, 480> input{};
    std::array<float, 480> output{};
    for (std::size_t i = 0; i < length; ++i) input[i] = samples[start + i] * 32767.0f;
    rnnoise_process_frame(state, output.data(), input.data());
    for (std::size_t i = 0; i < length; ++i) {
      out.push_back(start == 0 ? 0.0f : std::clamp(output[i] / 32767.0f, -1.0f, 1.0f));
    }
  }
  rnnoise_destroy(state);
  return out;
}

TEST(DenoiseTest, SameSamplesAsTheFrameByFrameReference) {
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.2f);
  // Short, exact, ragged and long takes; loud enough to clamp.
  for (const std::size_t length : {1U, 479U, 480U, 481U, 960U, 48000U + 17U}) {
    std::vector<float> take(length);
    for (float& v : take) v = noise(random);
    take[length / 2] = 1.5f;
    EXPECT_EQ(denoise_48k(take), reference_denoise(take)) << length;
  }
}

TEST(DenoiseTest, LowersTheNoiseAroundRealSpeech) {
  const auto& f = speech_fixture();
  ASSERT_FALSE(f.padded.empty()) << "espeak-ng and sox are needed";
  const auto out = denoise_48k(f.padded);
  ASSERT_EQ(out.size(), f.padded.size());
  // Noise-only stretch in the tail padding.
  const std::size_t begin = static_cast<std::size_t>((f.speech_end + 0.5) * 48000);
  const std::size_t end = begin + 24000;
  EXPECT_LT(rms(out, begin, end), rms(f.padded, begin, end) / 4.0);  // at least 12 dB quieter
  // The speech itself is kept.
  const std::size_t s0 = static_cast<std::size_t>(f.speech_start * 48000);
  const std::size_t s1 = static_cast<std::size_t>(f.speech_end * 48000);
  EXPECT_GT(rms(out, s0, s1), rms(f.padded, s0, s1) * 0.5);
}

// --- high-pass and level ----------------------------------------------------------------------

TEST(HighpassTest, CoefficientsAreTheSinglePrecisionCookbookValues) {
  const auto c = highpass_coefficients();
  EXPECT_EQ(c.b0, 0.978030503f);
  EXPECT_EQ(c.b1, -1.95606101f);
  EXPECT_EQ(c.b2, 0.978030503f);
  EXPECT_EQ(-c.a1, 1.95557833f);
  EXPECT_EQ(-c.a2, -0.956543684f);
}

TEST(HighpassTest, SilenceAndEmptyInput) {
  EXPECT_TRUE(highpass_and_normalize({}).empty());
  const std::vector<float> zeros(1000, 0.0f);
  EXPECT_EQ(highpass_and_normalize(zeros), zeros);
}

TEST(HighpassTest, NormalisesToTheTargetLevelAndRemovesRumble) {
  // 1 kHz passes and is brought to RMS 0.1 whatever its level.
  for (double amplitude : {0.01, 0.8}) {
    const auto out = highpass_and_normalize(sine(1000.0, amplitude, 16000, 16000));
    EXPECT_NEAR(rms(out, 0, out.size()), 0.1, 1e-4);
  }
  // A 20 Hz rumble under a 1 kHz tone is mostly removed before the level is set.
  auto mixed = sine(1000.0, 0.1, 32000, 16000);
  const auto rumble = sine(20.0, 0.5, 32000, 16000);
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] += rumble[i];
  const auto out = highpass_and_normalize(mixed);
  const auto reference = highpass_and_normalize(sine(1000.0, 0.1, 32000, 16000));
  EXPECT_NEAR(rms(out, 16000, 32000), rms(reference, 16000, 32000), 0.01);
}

// A recording longer than 30 s is levelled by its first 30 s: what follows does not change how
// those are levelled, so a long take's first windows are final as soon as they are recorded.
TEST(HighpassTest, ALongRecordingIsLevelledByItsFirstThirtySeconds) {
  std::vector<float> take = sine(1000.0, 0.02, kLevelSamples, 16000);
  const std::vector<float> louder = sine(1000.0, 0.04, 16000 * 10, 16000);
  take.insert(take.end(), louder.begin(), louder.end());
  const auto out = highpass_and_normalize(take);
  EXPECT_NEAR(rms(out, 16000, kLevelSamples), 0.1, 1e-3);
  EXPECT_NEAR(rms(out, kLevelSamples + 16000, out.size()), 0.2, 2e-3) << "later speech keeps its own level";
  const auto shorter = highpass_and_normalize(std::span<const float>(take).first(kLevelSamples + 16000));
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), out.begin())) << "bit for bit, however long the take";
}

TEST(HighpassTest, LevelOfRealSpeech) {
  const auto& f = speech_fixture();
  ASSERT_FALSE(f.padded.empty());
  const auto resampled = resample_to_16k(f.padded, 48000);
  ASSERT_TRUE(resampled.has_value());
  const auto out = highpass_and_normalize(*resampled);
  EXPECT_NEAR(rms(out, 0, out.size()), 0.1, 1e-3);
}

// --- voice activity ---------------------------------------------------------------------------

TEST(VoiceActivityTest, DetectorInterface) {
  auto vad = VoiceActivityDetector::create();
  ASSERT_NE(vad, nullptr);
  EXPECT_EQ(vad->set_mode(0), 0);
  EXPECT_EQ(vad->set_mode(3), 0);
  EXPECT_EQ(vad->set_mode(4), -1);
  EXPECT_EQ(vad->set_sample_rate(16000), 0);
  EXPECT_EQ(vad->set_sample_rate(44100), -1);
  const std::vector<std::int16_t> silence(160, 0);
  EXPECT_EQ(vad->process(silence.data(), 160), 0);
  EXPECT_EQ(vad->process(silence.data(), 159), -1);
}

TEST(TrimSilenceTest, NothingToKeep) {
  EXPECT_TRUE(trim_silence_vad({}).empty());
  EXPECT_TRUE(trim_silence_vad(std::vector<float>(159, 0.5f)).empty());  // no whole frame
  EXPECT_TRUE(trim_silence_vad(std::vector<float>(16000, 0.0f)).empty());
}

struct KeptStretch {
  double start = 0;  // seconds
  double end = 0;
};

// Runs the chain step by step and checks that preprocess_take_audio gives the same samples.
KeptStretch kept_stretch(const std::vector<float>& take, bool denoise) {
  const auto source = denoise ? denoise_48k(take) : take;
  const auto resampled = resample_to_16k(source, 48000);
  EXPECT_TRUE(resampled.has_value());
  const auto levelled = highpass_and_normalize(*resampled);
  const auto bounds = find_speech_bounds(levelled);
  EXPECT_TRUE(bounds.has_value());
  if (!bounds) return {};
  const auto prepared = preprocess_take_audio(take, 48000, denoise);
  EXPECT_TRUE(prepared.has_value());
  EXPECT_EQ(*prepared, std::vector<float>(levelled.begin() + static_cast<std::ptrdiff_t>(bounds->start),
                                          levelled.begin() + static_cast<std::ptrdiff_t>(bounds->end)));
  return {bounds->start / 16000.0, bounds->end / 16000.0};
}

// Speech padded with a second of silence before and 1.5 s after comes back as the speech with
// its 50 ms lead. The end carries the detector's hang-over in its least aggressive mode on top of
// the 50 ms tail: never cut, and the long silence after it is gone.
TEST(TrimSilenceTest, RealSpeechIsTrimmedToTheSpeech) {
  const auto& f = speech_fixture();
  ASSERT_FALSE(f.silent_padded.empty()) << "espeak-ng and sox are needed";
  for (const bool denoise : {false, true}) {
    SCOPED_TRACE(denoise ? "denoised" : "as recorded");
    const auto kept = kept_stretch(f.silent_padded, denoise);
    EXPECT_NEAR(kept.start, f.speech_start - 0.05, 0.05);
    EXPECT_GE(kept.end, f.speech_end + 0.04);
    EXPECT_LE(kept.end, f.speech_end + 0.05 + 0.2);
  }
}

// Under a noise floor the detector needs its first ~100 ms to adapt and calls them speech, so the
// lead-in is kept; the speech is never cut and the silence after it is still trimmed.
TEST(TrimSilenceTest, NoisyTakeKeepsAllSpeech) {
  const auto& f = speech_fixture();
  ASSERT_FALSE(f.padded.empty()) << "espeak-ng and sox are needed";
  for (const bool denoise : {false, true}) {
    SCOPED_TRACE(denoise ? "denoised" : "as recorded");
    const auto kept = kept_stretch(f.padded, denoise);
    EXPECT_LE(kept.start, f.speech_start - 0.04);
    EXPECT_GE(kept.end, f.speech_end + 0.04);
    EXPECT_LE(kept.end, f.speech_end + 0.05 + 0.2);
  }
}

// --- preparation while recording ---------------------------------------------------------

// Pushed in the pieces a capture hands over (a 10 ms buffer, odd sizes, a sample at a time), the
// take comes out as the whole take's preparation would make it: suppression, conversion,
// high-pass, normalisation and trim, each over the whole take at once.
TEST(StreamedTakePreparationTest, SameSamplesAsTheWholeTake) {
  const auto& speech = speech_fixture();
  ASSERT_FALSE(speech.padded.empty());
  std::vector<float> clipped = sine(220.0, 3.0, 48000, 48000);
  for (float& v : clipped) v = std::clamp(v, -1.0f, 1.0f);
  std::vector<float> mid_frame(speech.tone_ending.begin(), speech.tone_ending.end() - 123);
  std::vector<float> long_speech;
  while (long_speech.size() < 48000 * 33)
    long_speech.insert(long_speech.end(), speech.padded.begin(), speech.padded.end());
  struct Case {
    const char* name;
    std::vector<float> samples;
    std::uint32_t rate;
    bool denoise;
  };
  const std::vector<Case> cases{
      {"speech", speech.padded, 48000, true},
      {"silence", std::vector<float>(48000 * 2, 0.0f), 48000, true},
      {"clipping", clipped, 48000, true},
      {"stopped mid-frame", mid_frame, 48000, true},
      {"suppression off", speech.padded, 48000, false},
      {"another rate", sine(300.0, 0.3, 44100 + 17, 44100), 44100, true},
      {"longer than its level's 30 s", long_speech, 48000, true},
      {"empty", {}, 48000, true},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{480}, std::size_t{1}, std::size_t{4801}}) {
      if (piece == 1 && c.samples.size() > 48000) continue;  // one sample at a time only on the short takes
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const auto converted = c.rate == 48000 && c.denoise ? resample_to_16k(denoise_48k(c.samples), c.rate)
                                                          : resample_to_16k(c.samples, c.rate);
      ASSERT_TRUE(converted);
      const std::vector<float> whole = trim_silence_vad(highpass_and_normalize(*converted));

      StreamedTakePreparation streamed(c.rate, c.denoise);
      const std::span<const float> all(c.samples);
      for (std::size_t at = 0; at < all.size(); at += piece) {
        ASSERT_TRUE(streamed.push(all.subspan(at, std::min(piece, all.size() - at))));
      }
      EXPECT_EQ(streamed.pushed(), c.samples.size());
      const auto prepared = streamed.finish();
      ASSERT_TRUE(prepared);
      EXPECT_EQ(*prepared, whole);
      EXPECT_EQ(*prepared, *preprocess_take_audio(c.samples, c.rate, c.denoise));
      if (piece != 480) continue;
      // In two steps: the levelled take before the trim, then its speech.
      StreamedTakePreparation in_steps(c.rate, c.denoise);
      ASSERT_TRUE(in_steps.push(all));
      auto levelled = in_steps.finish_levelled();
      ASSERT_TRUE(levelled);
      EXPECT_EQ(*levelled, highpass_and_normalize(*converted));
      EXPECT_EQ(in_steps.speech_of(std::move(*levelled)), whole);
    }
  }
}

TEST(StreamedTakePreparationTest, AResamplingFailureIsTheWholeTakesFailure) {
  StreamedTakePreparation streamed(0, true);
  const std::vector<float> input(100, 0.1f);
  const auto pushed = streamed.push(input);
  ASSERT_FALSE(pushed);
  EXPECT_THAT(pushed.error(), ::testing::StartsWith("Resampling failed: Resampling error: "));
  const auto finished = streamed.finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error(), preprocess_take_audio(input, 0, true).error());
}

}  // namespace
}  // namespace ferrowhistle::audio
