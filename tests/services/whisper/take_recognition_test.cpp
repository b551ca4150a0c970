// A dictation take's recognition through the real whisper.cpp with generated models: the encoder
// sized to the take and its fallback to the whole window, the windows of a long take recognised
// while it records, and the state a whole window runs on. Every graph the library computes is seen
// (encoder_runs.h): what each encoder run encoded and which prompt was decoded over it.
#include <gtest/gtest.h>

#include <whisper.h>

#include <thread>

#include "services/engine/take_ahead.h"
#include "services/whisper/chunk_windows.h"
#include "services/whisper/encoder_runs.h"
#include "services/whisper/whisper_engine.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "tools/run_quietly.h"
#include "tools/speech_samples.h"

namespace ferrowhistle::whisper {
namespace {

using test::EncodedWindow;
using test::take_encoded_windows;
using test::take_encoder_runs;
using EncoderRuns = std::vector<int>;

constexpr int kWholeWindow = 1500;

std::size_t seconds_in_samples(double seconds) { return static_cast<std::size_t>(seconds * kSampleRate); }

std::unique_ptr<WhisperEngine> load_take_engine(const std::string& model) {
  const test::ScopedEnv cpu(kDisableGpuVariable, "1");
  auto loaded = load_whisper_engine(model, std::nullopt);
  EXPECT_TRUE(loaded.has_value()) << loaded.error().display();
  if (!loaded) return nullptr;
  (*loaded)->set_processor_count(2);
  take_encoder_runs();  // the warm-up's
  take_encoded_windows();
  return std::move(*loaded);
}

std::string make_take_model(const test::TempFolder& folder, const std::string& name, std::vector<std::string> flags) {
  const std::string path = (folder.path() / name).string();
  std::vector<std::string> args = {FW_MAKE_TINY_MODEL, "--output", path};
  args.insert(args.end(), flags.begin(), flags.end());
  EXPECT_TRUE(test::run_quietly(args)) << name;
  return path;
}

// A take of speech (synthetic: the same everywhere) cut to `seconds`.
std::vector<float> take_seconds_long(double seconds) {
  const std::vector<float> voice = test::synthetic_speech(7.0);
  std::vector<float> take;
  while (take.size() < seconds_in_samples(seconds)) take.insert(take.end(), voice.begin(), voice.end());
  take.resize(seconds_in_samples(seconds));
  return take;
}

// Window `k` of a take, as the take's preparation hands it over.
std::vector<float> window_of_take(const std::vector<float>& take, std::size_t k) {
  const ChunkWindow window = chunk_windows(take.size()).at(k);
  return {take.begin() + static_cast<std::ptrdiff_t>(window.begin),
          take.begin() + static_cast<std::ptrdiff_t>(window.end)};
}

// A take within one window is encoded at its own length on the CPU; a recording that is not a take
// (an import) keeps the whole window.
TEST(TakeRecognitionTest, ATakeWithinOneWindowIsEncodedAtItsOwnLength) {
  auto engine = load_take_engine(FW_TINY_MODEL_PATH);
  ASSERT_TRUE(engine);
  struct Case {
    double seconds;
    EncoderRuns runs;
  };
  for (const Case& c : {Case{1.0, {512}}, Case{12.0, {768}}, Case{23.7, {kWholeWindow}}}) {
    SCOPED_TRACE(::testing::Message() << c.seconds << " s");
    const std::vector<float> take = take_seconds_long(c.seconds);
    ASSERT_TRUE(engine->transcribe_take(take, nullptr, nullptr).has_value());
    EXPECT_EQ(take_encoder_runs(), c.runs);
    const engine::ProgressReporter progress = [](float, std::optional<std::string_view>) {};
    ASSERT_TRUE(engine->transcribe_take(take, nullptr, &progress).has_value());
    EXPECT_EQ(take_encoder_runs(), c.runs) << "the window take, with progress";
  }
  const std::vector<float> clip = take_seconds_long(5.0);
  ASSERT_TRUE(engine->transcribe_timestamped(clip).has_value());
  ASSERT_TRUE(engine->transcribe_with_progress(clip, {}).has_value());
  EXPECT_EQ(take_encoder_runs(), (EncoderRuns{kWholeWindow, kWholeWindow})) << "a recording that is not a take";
}

// A decoding that runs away over the take-sized encoder (more words than a second holds) is
// recognised again over the whole window, and the log says so; one that does not is not.
TEST(TakeRecognitionTest, ARunawayDecodeIsRecognisedAgainWithTheWholeWindow) {
  const test::TempFolder temp;
  auto chatty = load_take_engine(make_take_model(temp, "chatty.bin", {"--chatty"}));
  auto calm = load_take_engine(FW_TINY_MODEL_PATH);
  ASSERT_TRUE(chatty && calm);
  const std::vector<float> take = take_seconds_long(1.0);

  testing::LogCapture log;
  const auto text = chatty->transcribe_take(take, nullptr, nullptr);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(take_encoder_runs(), (EncoderRuns{512, kWholeWindow}));
  EXPECT_EQ(log.count_containing("The decoding ran away with the encoder sized to the take (512 positions for 1.0s)"),
            1U)
      << log.text();
  EXPECT_FALSE(text->empty()) << "the whole window's text is kept";

  log.clear();
  ASSERT_TRUE(calm->transcribe_take(take, nullptr, nullptr).has_value());
  EXPECT_EQ(take_encoder_runs(), (EncoderRuns{512}));
  EXPECT_EQ(log.count_containing("ran away"), 0U) << log.text();
}

// Windows recognised while the take records, then the stop: the same windows are encoded, under the
// same prompts, and give the same text as the whole take recognised after the stop; after the stop
// only the last window is left. A window whose samples differ from the finished take's is
// recognised again, and so is every window after it.
TEST(TakeRecognitionTest, ALongTakesWindowsRecognisedWhileItRecordsGiveTheTextOfTheWholeTake) {
  auto engine = load_take_engine(FW_TINY_MODEL_PATH);
  ASSERT_TRUE(engine);
  const std::vector<float> take = take_seconds_long(62.0);  // windows at 0, 25 and 50 s
  ASSERT_EQ(chunk_windows(take.size()).size(), 3U);

  const auto after_the_stop = engine->transcribe_take(take, nullptr, nullptr);
  ASSERT_TRUE(after_the_stop.has_value()) << after_the_stop.error();
  const std::vector<EncodedWindow> whole = take_encoded_windows();
  ASSERT_EQ(whole.size(), 3U);
  EXPECT_EQ(whole[0].positions, kWholeWindow);
  EXPECT_EQ(whole[1].positions, kWholeWindow);
  EXPECT_EQ(whole[2].positions, 768) << "the last 12 s of the take, encoded at their length";

  testing::LogCapture log;
  auto ahead = std::make_shared<engine::TakeAhead>();
  engine->recognise_window_ahead(ahead, 0, window_of_take(take, 0));
  engine->recognise_window_ahead(ahead, 1, window_of_take(take, 1));
  const auto with_windows = engine->transcribe_take(take, ahead.get(), nullptr);
  ASSERT_TRUE(with_windows.has_value()) << with_windows.error();

  EXPECT_EQ(*with_windows, *after_the_stop);
  EXPECT_EQ(take_encoded_windows(), whole) << "the same spectrograms under the same prompts";
  EXPECT_EQ(log.count_containing("of the take recognised while it records"), 2U) << log.text();
  EXPECT_EQ(log.count_containing("2 of 3 windows recognised while the take recorded; 2 of them stand"), 1U)
      << log.text();
  EXPECT_EQ(log.count_containing("Final chunk transcribed"), 1U) << "only the last window after the stop";

  // The second window handed over one sample later than the finished take has it.
  auto shifted = std::make_shared<engine::TakeAhead>();
  std::vector<float> off_by_one = window_of_take(take, 1);
  off_by_one.insert(off_by_one.begin(), 0.0f);
  off_by_one.pop_back();
  engine->recognise_window_ahead(shifted, 0, window_of_take(take, 0));
  engine->recognise_window_ahead(shifted, 1, std::move(off_by_one));
  const auto recognised_again = engine->transcribe_take(take, shifted.get(), nullptr);
  ASSERT_TRUE(recognised_again.has_value());
  EXPECT_EQ(*recognised_again, *after_the_stop);
  const std::vector<EncodedWindow> all = take_encoded_windows();
  ASSERT_EQ(all.size(), 4U) << "two while recording, two after the stop";
  EXPECT_EQ(all[2], whole[1]);
  EXPECT_EQ(all[3], whole[2]);
}

// Work for a take that is cancelled, under a setting that changed, or of an engine that shuts down
// is dropped: what waits is never run, what runs stops after its encoder, and nothing of it is used.
// The first window's encoder is held until the take, the setting or the engine is gone.
TEST(TakeRecognitionTest, WindowWorkIsDroppedWithItsTakeItsSettingOrItsEngine) {
  const std::vector<float> take = take_seconds_long(30.0 + 2 * 25.0);  // two complete windows and a last one
  ASSERT_EQ(chunk_windows(take.size()).size(), 3U);
  const auto recognised = [](const testing::LogCapture& log) {
    return log.count_containing("of the take recognised while it records");
  };
  const auto given_up = [](const testing::LogCapture& log) {
    return log.count_containing("of the take dropped") + log.count_containing("was not recognised while it records");
  };
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<WhisperEngine>&, engine::TakeAhead&, test::EncoderHold&)> gone;
  };
  const std::vector<Case> cases = {
      {"the take is cancelled",
       [](std::unique_ptr<WhisperEngine>&, engine::TakeAhead& ahead, test::EncoderHold& hold) {
         ahead.drop();
         hold.release();
       }},
      {"a setting changes",
       [](std::unique_ptr<WhisperEngine>& engine, engine::TakeAhead&, test::EncoderHold& hold) {
         engine->set_language("en");
         hold.release();
       }},
      {"the engine unloads",
       [](std::unique_ptr<WhisperEngine>& engine, engine::TakeAhead&, test::EncoderHold& hold) {
         std::thread unload([&] { engine.reset(); });  // waits for the held run, which then stops
         hold.release();
         unload.join();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = load_take_engine(FW_TINY_MODEL_PATH);
    ASSERT_TRUE(engine);
    testing::LogCapture log;
    auto ahead = std::make_shared<engine::TakeAhead>();
    const auto hold = test::hold_next_encoder_run();
    engine->recognise_window_ahead(ahead, 0, window_of_take(take, 0));  // held in its encoder
    engine->recognise_window_ahead(ahead, 1, window_of_take(take, 1));  // waiting its turn
    ASSERT_TRUE(hold->wait_until_held());
    c.gone(engine, *ahead, *hold);
    if (engine) {
      ASSERT_TRUE(engine->transcribe(take_seconds_long(1.0)).has_value());  // after all that was handed in
    }
    EXPECT_EQ(recognised(log), 0U) << log.text();
    EXPECT_EQ(given_up(log), 2U) << log.text();
    EXPECT_LE(take_encoder_runs().size(), 2U) << "the held window's encoder and the pass after it";

    // What the stop then finds for the take: nothing.
    if (!engine) engine = load_take_engine(FW_TINY_MODEL_PATH);
    ASSERT_TRUE(engine);
    EXPECT_TRUE(ahead->windows(engine->ahead_key()).empty());
  }
}

// With flash attention a whole window reads the positions past its 1500 up to 1536, which a shorter
// pass on a model of several decoder layers writes: the engine runs every whole window on a state
// whose padding is as fresh, whatever ran before. The same passes on one reused state, the control,
// read another pass's values there.
TEST(TakeRecognitionTest, AWholeWindowNeverReadsWhatAShorterPassLeft) {
  const test::TempFolder temp;
  const std::string model = make_take_model(temp, "three-layers.bin", {"--text-layers", "3"});
  auto engine = load_take_engine(model);
  ASSERT_TRUE(engine);
  const std::vector<float> short_take = take_seconds_long(2.0);
  const std::vector<float> long_take = take_seconds_long(32.0);
  test::take_stale_padding_reads();
  ASSERT_TRUE(engine->transcribe_take(short_take, nullptr, nullptr).has_value());  // 512 positions, 3 layers
  ASSERT_TRUE(engine->transcribe_with_progress(short_take, {}).has_value());       // a whole window
  ASSERT_TRUE(engine->transcribe_take(short_take, nullptr, nullptr).has_value());
  ASSERT_TRUE(engine->transcribe_take(long_take, nullptr, nullptr).has_value());  // a whole window, then 7 s
  EXPECT_EQ(take_encoder_runs(), (EncoderRuns{512, kWholeWindow, 512, kWholeWindow, 512}));
  EXPECT_EQ(test::take_stale_padding_reads(), 0);

  // The control: whisper.cpp itself, on one state used for both passes.
  whisper_context_params context_params = whisper_context_default_params();
  context_params.use_gpu = false;
  context_params.flash_attn = kFlashAttention;
  const ContextHandle context =
      adopt_context(whisper_init_from_file_with_params_no_state(model.c_str(), context_params));
  ASSERT_TRUE(context);
  const StateHandle state(whisper_init_state(context.get()));
  for (const int positions : {512, 0}) {
    PassSpec spec = beam_window_spec(std::nullopt);
    spec.audio_ctx = positions;
    const whisper_full_params params = pass_parameters(spec, 2, "en", nullptr);
    ASSERT_EQ(whisper_full_with_state(context.get(), state.get(), params, short_take.data(),
                                      static_cast<int>(short_take.size())),
              0);
  }
  EXPECT_GT(test::take_stale_padding_reads(), 0) << "the check sees values left by another pass";
}

}  // namespace
}  // namespace ferrowhistle::whisper
