// Loads the generated tiny model through the real whisper.cpp and runs recognition passes on it:
// proves that the private prefix, its loader and the model layout work on this machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/run_quietly.h"
#include "tools/speech_samples.h"
#include "tools/whisper_support.h"

namespace ferrowhistle::test {
namespace {

// whisper.cpp decodes in 30-second windows and reports times in centiseconds; a window may
// start anywhere before the end of the audio, so no time can lie beyond audio + one window.
constexpr std::int64_t kWindowCentiseconds = 3000;

struct ExpectedShape {
  int n_vocab;
  int n_audio_layer;
  bool multilingual;
};

void expect_shape(whisper_context* ctx, const ExpectedShape& shape) {
  EXPECT_EQ(whisper_model_n_vocab(ctx), shape.n_vocab);
  EXPECT_EQ(whisper_model_n_audio_ctx(ctx), 1500);
  EXPECT_EQ(whisper_model_n_audio_state(ctx), 64);
  EXPECT_EQ(whisper_model_n_audio_head(ctx), 2);
  EXPECT_EQ(whisper_model_n_audio_layer(ctx), shape.n_audio_layer);
  EXPECT_EQ(whisper_model_n_text_ctx(ctx), 448);
  EXPECT_EQ(whisper_model_n_text_state(ctx), 64);
  EXPECT_EQ(whisper_model_n_text_head(ctx), 2);
  EXPECT_EQ(whisper_model_n_text_layer(ctx), 1);
  EXPECT_EQ(whisper_model_n_mels(ctx), 80);
  EXPECT_EQ(whisper_model_ftype(ctx), 1);
  EXPECT_EQ(whisper_is_multilingual(ctx) != 0, shape.multilingual);
}

TEST(WhisperSmokeTest, LoadsTheGeneratedModel) {
  const WhisperContext ctx = load_whisper_model(FW_TINY_MODEL_PATH);
  ASSERT_NE(ctx, nullptr) << WhisperLog::instance().text();
  expect_shape(ctx.get(), {.n_vocab = 51864, .n_audio_layer = 1, .multilingual = false});
}

TEST(WhisperSmokeTest, GeneratorVariantsLoad) {
  struct Variant {
    std::vector<std::string> flags;
    ExpectedShape shape;
  };
  const std::vector<Variant> variants = {
      {{"--audio-layers", "2"}, {.n_vocab = 51864, .n_audio_layer = 2, .multilingual = false}},
      {{"--multilingual"}, {.n_vocab = 51865, .n_audio_layer = 1, .multilingual = true}},
  };
  const TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.flags.front());
    const std::string path = (folder.path() / "variant.bin").string();
    std::vector<std::string> args = {FW_MAKE_TINY_MODEL, "--output", path};
    args.insert(args.end(), variant.flags.begin(), variant.flags.end());
    ASSERT_TRUE(run_quietly(args));
    const WhisperContext ctx = load_whisper_model(path);
    ASSERT_NE(ctx, nullptr) << WhisperLog::instance().text();
    expect_shape(ctx.get(), variant.shape);
  }
}

struct Clip {
  const char* name;
  std::vector<float> (*make)();
  bool decoded;  // long enough for whisper.cpp to decode at all
};

struct Segment {
  std::int64_t t0;
  std::int64_t t1;
  std::string text;
  bool operator==(const Segment&) const = default;
};

void PrintTo(const Segment& segment, std::ostream* out) {
  *out << segment.t0 << ".." << segment.t1 << " \"" << segment.text << "\"";
}

std::vector<Segment> segments_of(whisper_state* state) {
  std::vector<Segment> segments;
  for (int i = 0; i < whisper_full_n_segments_from_state(state); ++i) {
    const char* text = whisper_full_get_segment_text_from_state(state, i);
    EXPECT_NE(text, nullptr) << "segment " << i;
    segments.push_back({whisper_full_get_segment_t0_from_state(state, i),
                        whisper_full_get_segment_t1_from_state(state, i), text == nullptr ? "" : text});
  }
  return segments;
}

void PrintTo(const Clip& clip, std::ostream* out) { *out << clip.name; }

class RecognitionPassTest : public ::testing::TestWithParam<Clip> {};

TEST_P(RecognitionPassTest, CompletesWithWellFormedSegments) {
  const std::vector<float> samples = GetParam().make();
  const WhisperContext ctx = load_whisper_model(FW_TINY_MODEL_PATH);
  ASSERT_NE(ctx, nullptr) << WhisperLog::instance().text();
  const WhisperState state(whisper_init_state(ctx.get()));
  ASSERT_NE(state, nullptr) << WhisperLog::instance().text();

  const auto run = [&] {
    return whisper_full_with_state(ctx.get(), state.get(), quiet_full_params(2), samples.data(),
                                   static_cast<int>(samples.size()));
  };
  ASSERT_EQ(run(), 0) << WhisperLog::instance().text();
  const std::vector<Segment> segments = segments_of(state.get());
  if (!GetParam().decoded) {
    EXPECT_THAT(segments, ::testing::IsEmpty());
    return;
  }
  const auto latest_end = static_cast<std::int64_t>(samples.size()) * 100 / kSpeechSampleRate + kWindowCentiseconds;
  std::int64_t previous_end = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    EXPECT_GE(segments[i].t0, 0) << "segment " << i;
    EXPECT_LE(segments[i].t0, segments[i].t1) << "segment " << i;
    EXPECT_LE(segments[i].t1, latest_end) << "segment " << i;
    EXPECT_GE(segments[i].t0, previous_end) << "segment " << i;
    previous_end = segments[i].t1;
  }
  // Greedy decoding on a fixed thread count repeats itself, also on a state that decoded before.
  ASSERT_EQ(run(), 0) << WhisperLog::instance().text();
  EXPECT_EQ(segments_of(state.get()), segments);
}

INSTANTIATE_TEST_SUITE_P(
    WhisperSmoke, RecognitionPassTest,
    ::testing::Values(Clip{"speech",
                           [] {
                             return speech_or_synthetic("Please note the claim number and the date of the accident.",
                                                        3.5);
                           },
                           true},
                      Clip{"silence", [] { return std::vector<float>(2 * kSpeechSampleRate, 0.0f); }, true},
                      // Below whisper.cpp's 100 ms minimum: nothing is decoded, and that is not an error.
                      Clip{"fifty_milliseconds", [] { return synthetic_speech(0.05); }, false}),
    [](const ::testing::TestParamInfo<Clip>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrowhistle::test
