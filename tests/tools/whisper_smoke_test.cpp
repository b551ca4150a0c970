// Loads the generated tiny model through the real whisper.cpp and runs recognition passes on it:
// proves that the private prefix, its loader and the model layout work on this machine, and that
// the model says its short script whatever it hears, which every recognition test relies on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

// What a loaded model must report about itself. The members with defaults hold the values expected
// when the generator gets no flag for them, so a variant lists only what it changes; width and
// heads each stand for both the audio and the text side.
struct ExpectedShape {
  int n_vocab;
  int n_audio_layer;
  bool multilingual;
  int width = 64;
  int heads = 2;
  int n_mels = 80;
  int n_text_layer = 1;
};

// Uses EXPECT throughout, so one run reports all the mismatches of a model together. The two
// context lengths and the ftype are compared with literals: no variant may change them.
void expect_shape(whisper_context* ctx, const ExpectedShape& shape) {
  EXPECT_EQ(whisper_model_n_vocab(ctx), shape.n_vocab);
  EXPECT_EQ(whisper_model_n_audio_ctx(ctx), 1500);
  EXPECT_EQ(whisper_model_n_audio_state(ctx), shape.width);
  EXPECT_EQ(whisper_model_n_audio_head(ctx), shape.heads);
  EXPECT_EQ(whisper_model_n_audio_layer(ctx), shape.n_audio_layer);
  EXPECT_EQ(whisper_model_n_text_ctx(ctx), 448);
  EXPECT_EQ(whisper_model_n_text_state(ctx), shape.width);
  EXPECT_EQ(whisper_model_n_text_head(ctx), shape.heads);
  EXPECT_EQ(whisper_model_n_text_layer(ctx), shape.n_text_layer);
  EXPECT_EQ(whisper_model_n_mels(ctx), shape.n_mels);
  EXPECT_EQ(whisper_model_ftype(ctx), 1);
  EXPECT_EQ(whisper_is_multilingual(ctx) != 0, shape.multilingual);
}

TEST(WhisperSmokeTest, LoadsTheGeneratedModel) {
  const WhisperContext ctx = load_whisper_model(FW_TINY_MODEL_PATH);
  ASSERT_NE(ctx, nullptr) << WhisperLog::instance().text();
  expect_shape(ctx.get(), {.n_vocab = 51864, .n_audio_layer = 1, .multilingual = false});
}

// Each flag set goes through the generator and then the real loader, so a flag counts as working
// only when whisper.cpp itself reports the changed dimension.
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
    // The variants overwrite one file. The ASSERT on the generator below therefore matters: going
    // on after a failure could load the model of the variant before.
    const std::string path = (folder.path() / "variant.bin").string();
    std::vector<std::string> args = {FW_MAKE_TINY_MODEL, "--output", path};
    args.insert(args.end(), variant.flags.begin(), variant.flags.end());
    ASSERT_TRUE(run_quietly(args));
    const WhisperContext ctx = load_whisper_model(path);
    ASSERT_NE(ctx, nullptr) << WhisperLog::instance().text();
    expect_shape(ctx.get(), variant.shape);
  }
}

// One input of the recognition pass. The audio is held as a function, not as samples, so espeak-ng
// and sox run only inside the test that needs them and not while the tests are being registered.
struct Clip {
  const char* name;
  std::vector<float> (*make)();
  bool decoded;  // long enough for whisper.cpp to decode at all
};

// A copy of one recognised segment, with times in centiseconds. The defaulted comparison covers
// both times and the text, so EXPECT_EQ on two lists demands an exact match.
struct Segment {
  std::int64_t t0;
  std::int64_t t1;
  std::string text;
  bool operator==(const Segment&) const = default;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of Segment. A failure
// then shows 0..198 " foka" in place of raw bytes; the quotes make the leading space visible.
void PrintTo(const Segment& segment, std::ostream* out) {
  *out << segment.t0 << ".." << segment.t1 << " \"" << segment.text << "\"";
}

// Copies the segments out of the state, so that a list taken after one pass can still be compared
// once another pass has replaced the state's results.
std::vector<Segment> segments_of(whisper_state* state) {
  std::vector<Segment> segments;
  for (int i = 0; i < whisper_full_n_segments_from_state(state); ++i) {
    const char* text = whisper_full_get_segment_text_from_state(state, i);
    // A null text is recorded as a failure, then stored as an empty string below, because building
    // a std::string from null is undefined.
    EXPECT_NE(text, nullptr) << "segment " << i;
    segments.push_back({whisper_full_get_segment_t0_from_state(state, i),
                        whisper_full_get_segment_t1_from_state(state, i), text == nullptr ? "" : text});
  }
  return segments;
}

void PrintTo(const Clip& clip, std::ostream* out) { *out << clip.name; }

class RecognitionPassTest : public ::testing::TestWithParam<Clip> {};

// Checks what must hold for any audio: the pass succeeds, its segments are in order and within
// bounds, and a second pass gives the same list. The exact words are left to GeneratedScriptTest.
TEST_P(RecognitionPassTest, CompletesWithWellFormedSegments) {
  const std::vector<float> samples = GetParam().make();
  const WhisperContext ctx = load_whisper_model(FW_TINY_MODEL_PATH);
  ASSERT_NE(ctx, nullptr) << WhisperLog::instance().text();
  // load_whisper_model makes no decoding state, so the test creates one. Declared after ctx, it is
  // freed before the model it was made from.
  const WhisperState state(whisper_init_state(ctx.get()));
  ASSERT_NE(state, nullptr) << WhisperLog::instance().text();

  // Both passes go through this one call, so they share the model, state, samples and parameters;
  // the comparison at the end means something only because of that.
  const auto run = [&] {
    return whisper_full_with_state(ctx.get(), state.get(), quiet_full_params(2), samples.data(),
                                   static_cast<int>(samples.size()));
  };
  ASSERT_EQ(run(), 0) << WhisperLog::instance().text();
  const std::vector<Segment> segments = segments_of(state.get());
  // A clip too short to decode must still return 0 above, but leave no segments.
  if (!GetParam().decoded) {
    EXPECT_THAT(segments, ::testing::IsEmpty());
    return;
  }
  // Multiplying before dividing keeps fractions of a second: 3.5 s is 56000 samples, giving 350
  // centiseconds and a limit of 350 + 3000 = 3350.
  const auto latest_end = static_cast<std::int64_t>(samples.size()) * 100 / kSpeechSampleRate + kWindowCentiseconds;
  std::int64_t previous_end = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    EXPECT_GE(segments[i].t0, 0) << "segment " << i;
    EXPECT_LE(segments[i].t0, segments[i].t1) << "segment " << i;
    EXPECT_LE(segments[i].t1, latest_end) << "segment " << i;
    // Segments may touch but not overlap; the first is measured against 0.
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
                             // The length of real speech depends on the installed espeak-ng, which
                             // the general bounds of this test tolerate and an exact list of
                             // segments would not.
                             return speech_or_synthetic("Please note the claim number and the date of the accident.",
                                                        3.5);
                           },
                           true},
                      Clip{"silence", [] { return std::vector<float>(2 * kSpeechSampleRate, 0.0f); }, true},
                      // Below whisper.cpp's 100 ms minimum: nothing is decoded, and that is not an error.
                      Clip{"fifty_milliseconds", [] { return synthetic_speech(0.05); }, false}),
    [](const ::testing::TestParamInfo<Clip>& info) { return std::string(info.param.name); });

// The generated decoder's words, one per two seconds of a 30-second window.
const std::vector<std::string> kScript = {" foka", " furi", " gebu", " gime", " goto", " kaga", " kepi", " kizu",
                                          " kule", " laso", " lifa", " loni", " luvu", " meke", " miro"};

// The first `count` words, each as its own timestamped segment.
std::vector<Segment> script_segments(std::size_t count) {
  std::vector<Segment> segments;
  for (std::size_t i = 0; i < count; ++i) {
    // Word i starts at i * 2 s and ends 20 ms before the next one: the second word is 200..398,
    // the fifteenth 2800..2998. The count must not exceed the size of kScript, since the index is
    // unchecked.
    const auto start = static_cast<std::int64_t>(i) * 200;
    segments.push_back({start, start + 198, kScript[i]});
  }
  return segments;
}

// One pass with an exactly known result. The adjust function changes the quiet greedy parameters
// before the pass, and turn_after_first says whether segment 0 must report a speaker change.
struct ScriptCase {
  const char* name;
  std::vector<float> (*make)();
  std::function<void(whisper_full_params&)> adjust;
  std::vector<Segment> expected;  // times of an untimed pass are not compared
  bool turn_after_first = false;
};

void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

class GeneratedScriptTest : public ::testing::TestWithParam<ScriptCase> {};

// The words stop at the first timestamp past the end of the audio, or at the end of the script:
// a pass ends after a few tokens instead of talking to the token limit.
TEST_P(GeneratedScriptTest, SaysItsScriptAndEnds) {
  const ScriptCase& c = GetParam();
  const std::vector<float> samples = c.make();
  const WhisperContext ctx = load_whisper_model(FW_TINY_MODEL_PATH);
  ASSERT_NE(ctx, nullptr) << WhisperLog::instance().text();
  const WhisperState state(whisper_init_state(ctx.get()));
  ASSERT_NE(state, nullptr) << WhisperLog::instance().text();
  whisper_full_params params = quiet_full_params(2);
  c.adjust(params);
  ASSERT_EQ(whisper_full_with_state(ctx.get(), state.get(), params, samples.data(), static_cast<int>(samples.size())),
            0)
      << WhisperLog::instance().text();

  std::vector<Segment> segments = segments_of(state.get());
  // Without timestamps only the text and the number of segments count, so the times are set to the
  // zeros that the expected list holds.
  if (params.no_timestamps) {
    for (auto& segment : segments) segment.t0 = segment.t1 = 0;
  }
  EXPECT_EQ(segments, c.expected);
  for (int i = 0; i < whisper_full_n_segments_from_state(state.get()); ++i) {
    // Checked in every case, so a speaker turn reported after a later segment, or in a case that
    // did not ask for turns, fails too.
    EXPECT_EQ(whisper_full_get_segment_speaker_turn_next_from_state(state.get(), i), c.turn_after_first && i == 0)
        << "segment " << i;
  }
}

// The expected text of an untimed pass. With no timestamps to stop at, all fifteen words come out,
// even for 3.5 s of audio; they need no separator because each begins with a space.
std::string whole_script() {
  std::string text;
  for (const auto& word : kScript) text += word;
  return text;
}

// A timed case expects one word for each two-second slot that starts before the audio ends: 2 s
// gives one, 3.5 s two (at 0 and 2 s), 5 s three and 30 s all fifteen. The last word may end after
// the audio, as 398 does for 350 centiseconds. The audio is synthetic or silent because these
// counts need a fixed length.
INSTANTIATE_TEST_SUITE_P(WhisperSmoke, GeneratedScriptTest,
                         ::testing::Values(ScriptCase{"speech_with_timestamps", [] { return synthetic_speech(3.5); },
                                                      [](whisper_full_params&) {}, script_segments(2)},
                                           ScriptCase{"two_seconds_of_silence",
                                                      [] { return std::vector<float>(2 * kSpeechSampleRate, 0.0f); },
                                                      [](whisper_full_params&) {}, script_segments(1)},
                                           ScriptCase{"a_full_window", [] { return synthetic_speech(30.0); },
                                                      [](whisper_full_params&) {}, script_segments(15)},
                                           ScriptCase{"a_window_and_a_half", [] { return synthetic_speech(45.0); },
                                                      [](whisper_full_params&) {},
                                                      [] {
                                                        // 45 s is one full window and 15 s of a second, in
                                                        // which the script starts again: eight words, at 0
                                                        // to 14 s.
                                                        std::vector<Segment> both = script_segments(15);
                                                        for (Segment segment : script_segments(8)) {
                                                          // Times count from the start of the audio, so the
                                                          // second window's words move by 3000: its first is
                                                          // 3000..3198, its last 4400..4598.
                                                          segment.t0 += 3000;
                                                          segment.t1 += 3000;
                                                          both.push_back(segment);
                                                        }
                                                        return both;
                                                      }()},
                                           ScriptCase{"without_timestamps",
                                                      [] { return synthetic_speech(3.5); },
                                                      [](whisper_full_params& p) { p.no_timestamps = true; },
                                                      {{0, 0, whole_script()}}},
                                           ScriptCase{"beam_search_with_speaker_turns",
                                                      [] { return synthetic_speech(5.0); },
                                                      [](whisper_full_params& p) {
                                                        // The parameters were filled with the defaults for
                                                        // greedy decoding, so changing the strategy here
                                                        // also means setting the beam size.
                                                        p.strategy = WHISPER_SAMPLING_BEAM_SEARCH;
                                                        p.beam_search.beam_size = 5;
                                                        // Turns on whisper.cpp's speaker turn detection; it
                                                        // belongs with the final true of this case, which
                                                        // expects a turn after the first segment.
                                                        p.tdrz_enable = true;
                                                      },
                                                      script_segments(3), true}),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// Models of other dimensions (benchmarks write ones of a real model's size) keep the scripted
// decoder: widths that are no power of two, more heads and mel bins, large-v3's vocabulary with
// its shifted special tokens.
TEST(WhisperSmokeTest, OtherDimensionsSayTheScript) {
  struct Variant {
    std::vector<std::string> flags;
    ExpectedShape shape;
  };
  // In both variants the heads divide the width evenly, 96 / 3 = 32 and 160 / 5 = 32, and the
  // audio and text widths agree. The first passes no --multilingual: its vocabulary of 51866 alone
  // must make the model count as multilingual.
  const std::vector<Variant> variants = {
      {{"--audio-width", "96", "--text-width", "96", "--audio-heads", "3", "--text-heads", "3", "--n-mels", "128",
        "--n-vocab", "51866", "--text-layers", "2"},
       {.n_vocab = 51866,
        .n_audio_layer = 1,
        .multilingual = true,
        .width = 96,
        .heads = 3,
        .n_mels = 128,
        .n_text_layer = 2}},
      {{"--audio-width", "160", "--text-width", "160", "--audio-heads", "5", "--text-heads", "5"},
       {.n_vocab = 51864, .n_audio_layer = 1, .multilingual = false, .width = 160, .heads = 5}},
  };
  const TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  // One buffer serves all variants, whatever their number of mel bins, because whisper.cpp
  // computes the spectrogram from the samples itself.
  const std::vector<float> samples = synthetic_speech(3.5);
  for (const auto& variant : variants) {
    // Traced by width because both flag lists begin with --audio-width, so the first flag would
    // not tell them apart.
    SCOPED_TRACE(variant.shape.width);
    const std::string path = (folder.path() / "variant.bin").string();
    std::vector<std::string> args = {FW_MAKE_TINY_MODEL, "--output", path};
    args.insert(args.end(), variant.flags.begin(), variant.flags.end());
    ASSERT_TRUE(run_quietly(args));
    const WhisperContext ctx = load_whisper_model(path);
    ASSERT_NE(ctx, nullptr) << WhisperLog::instance().text();
    expect_shape(ctx.get(), variant.shape);
    const WhisperState state(whisper_init_state(ctx.get()));
    ASSERT_NE(state, nullptr) << WhisperLog::instance().text();
    ASSERT_EQ(whisper_full_with_state(ctx.get(), state.get(), quiet_full_params(2), samples.data(),
                                      static_cast<int>(samples.size())),
              0)
        << WhisperLog::instance().text();
    // 3.5 s must give the same two words as on the default model, so the dimensions have no
    // influence on the script.
    EXPECT_EQ(segments_of(state.get()), script_segments(2));
  }
}

// The generator itself has to reject these dimensions; no model is loaded here.
TEST(WhisperSmokeTest, GeneratorRefusesInconsistentDimensions) {
  const TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string path = (folder.path() / "bad.bin").string();
  // The three sets break one rule each: 100 does not divide by 3 heads, an audio width of 128
  // differs from the text width left at its default of 64, and there must be at least one mel bin.
  // The vector type is spelled out so that the braced list has one element type to loop over.
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{"--audio-width", "100", "--text-width", "100", "--audio-heads", "3"},
        std::vector<std::string>{"--audio-width", "128"}, std::vector<std::string>{"--n-mels", "0"}}) {
    SCOPED_TRACE(flags.front());
    std::vector<std::string> args = {FW_MAKE_TINY_MODEL, "--output", path};
    args.insert(args.end(), flags.begin(), flags.end());
    EXPECT_FALSE(run_quietly(args));
  }
}

}  // namespace
}  // namespace ferrowhistle::test
