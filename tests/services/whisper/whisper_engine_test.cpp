// The engine on the real whisper.cpp with the generated tiny model. The model says the same
// made-up words whatever it hears (one every two seconds, a speaker turn after the first), so the
// tests check what the engine promises about structure (times inside the audio, trimmed and valid
// text, speaker numbers) and its errors.
#include "services/whisper/whisper_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "tools/run_quietly.h"
#include "tools/speech_samples.h"
#include "util/utf8.h"

namespace ferrowhistle::whisper {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kPinnedProcessors = 4;

void expect_clean_text(const std::string& text) {
  EXPECT_TRUE(utf8::is_valid(text)) << text;
  EXPECT_EQ(text.find("  "), std::string::npos) << text;
  if (!text.empty()) {
    EXPECT_NE(text.front(), ' ') << text;
    EXPECT_NE(text.back(), ' ') << text;
  }
}

std::uint64_t audio_ms(const std::vector<float>& samples) { return samples.size() * 1000 / kSampleRate; }

// The model generator writes variants and damaged copies next to the test's temp folder.
std::string make_model(const fs::path& folder, std::string_view name, std::vector<std::string> flags) {
  const std::string path = (folder / name).string();
  std::vector<std::string> args = {FW_MAKE_TINY_MODEL, "--output", path};
  args.insert(args.end(), flags.begin(), flags.end());
  EXPECT_TRUE(test::run_quietly(args)) << name;
  return path;
}

class WhisperEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::unsetenv(kForceGpuVariable);
    const test::ScopedEnv cpu(kDisableGpuVariable, "1");
    auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
    if (loaded) {
      engine_ = std::move(*loaded);
      engine_->set_processor_count(kPinnedProcessors);
    } else {
      load_error_ = loaded.error().display();
    }
    speech_ = new std::vector<float>(
        test::speech_or_synthetic("Please note the claim number and the date of the accident.", 3.5));
  }
  static void TearDownTestSuite() {
    engine_.reset();
    delete speech_;
    speech_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(engine_) << load_error_; }

  static const WhisperEngine& engine() { return *engine_; }
  static const std::vector<float>& speech() { return *speech_; }

  static inline std::unique_ptr<WhisperEngine> engine_;
  static inline std::string load_error_;
  static inline std::vector<float>* speech_ = nullptr;
};

TEST_F(WhisperEngineTest, LoadsOnTheCpuAsASmallEnglishModel) {
  EXPECT_EQ(engine().engine_id(), "whisper-cpu");
  EXPECT_EQ(engine().backend(), "cpu");
  EXPECT_EQ(engine().language(), "en");
  EXPECT_EQ(engine().prompt_terms(), std::nullopt);
  EXPECT_TRUE(engine().small_model()) << "one audio layer";
  EXPECT_FALSE(engine().multilingual());
}

struct TextPass {
  const char* name;
  engine::EngineResult<std::string> (*run)(const WhisperEngine&, engine::Samples);
};

void PrintTo(const TextPass& pass, std::ostream* out) { *out << pass.name; }

// One test per pass, so that a failure names its pass.
class WhisperEngineTextPassTest : public WhisperEngineTest, public ::testing::WithParamInterface<TextPass> {};

TEST_P(WhisperEngineTextPassTest, GivesTrimmedValidText) {
  const auto text = GetParam().run(engine(), speech());
  ASSERT_TRUE(text.has_value()) << text.error();
  expect_clean_text(*text);
}

INSTANTIATE_TEST_SUITE_P(Passes, WhisperEngineTextPassTest,
                         ::testing::Values(TextPass{"transcribe", [](const WhisperEngine& e,
                                                                     engine::Samples s) { return e.transcribe(s); }},
                                           TextPass{"transcribe_with_context",
                                                    [](const WhisperEngine& e, engine::Samples s) {
                                                      return e.transcribe_with_context(s, "the claim was filed");
                                                    }},
                                           TextPass{"transcribe_take",
                                                    [](const WhisperEngine& e, engine::Samples s) {
                                                      return e.transcribe_take(s, nullptr, nullptr);
                                                    }}),
                         [](const ::testing::TestParamInfo<TextPass>& info) { return std::string(info.param.name); });

// whisper.cpp's OpenMP runtime keeps a team of workers per calling thread: passes asked for from
// several long-lived threads (the program's pool) must not leave a team behind on each.
TEST_F(WhisperEngineTest, PassesFromManyThreadsAddNoThreads) {
  constexpr int kCallers = 4;
  const auto threads_now = [] { return std::distance(fs::directory_iterator("/proc/self/task"), {}); };
  // The engine's own recognition thread makes its team on its first full pass; count after that.
  ASSERT_TRUE(engine().transcribe(speech()).has_value());
  std::latch callers_ready(kCallers + 1), passes_done(kCallers + 1), release(1);
  std::mutex one_at_a_time;  // the engine slot's lock in the program
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&] {
      callers_ready.arrive_and_wait();
      {
        const std::lock_guard lock(one_at_a_time);
        EXPECT_TRUE(engine().transcribe(speech()).has_value());
      }
      passes_done.arrive_and_wait();
      release.wait();
    });
  }
  callers_ready.arrive_and_wait();
  const auto before = threads_now();
  passes_done.arrive_and_wait();
  const auto after = threads_now();
  release.count_down();
  for (auto& caller : callers) caller.join();
  EXPECT_LE(after, before);  // the runtime may let idle workers go, never adds a team per caller
}

TEST_F(WhisperEngineTest, TimestampedPassKeepsSegmentsInsideTheAudio) {
  const auto segments = engine().run_pass(speech(), {.no_timestamps = false});
  ASSERT_TRUE(segments.has_value()) << segments.error().display();
  ASSERT_FALSE(segments->empty()) << "the tiny model decodes something from speech; without it nothing is checked";
  std::uint64_t previous_start = 0;
  for (const DecodedSegment& segment : *segments) {
    EXPECT_LE(segment.start_ms, segment.end_ms);
    EXPECT_LE(segment.end_ms, audio_ms(speech()));
    EXPECT_GE(segment.start_ms, previous_start);
    EXPECT_GE(segment.tokens, 0);
    expect_clean_text(segment.text);
    previous_start = segment.start_ms;
  }

  const auto timed = engine().transcribe_timestamped(speech());
  ASSERT_TRUE(timed.has_value()) << timed.error();
  ASSERT_FALSE(timed->empty()) << "the words the model says are kept";
  for (const engine::TimedSegment& segment : *timed) {
    EXPECT_LT(segment.start_ms, segment.end_ms);
    EXPECT_LE(segment.end_ms, audio_ms(speech()));
    EXPECT_FALSE(segment.text.empty());
    expect_clean_text(segment.text);
  }
}

TEST_F(WhisperEngineTest, SpeakerPassesNumberSpeakersOneAndTwo) {
  const auto turns = engine().detect_speaker_turns(speech());
  ASSERT_TRUE(turns.has_value()) << turns.error();
  ASSERT_GE(turns->size(), 2U) << "the model marks a turn after its first word";
  for (std::size_t i = 0; i < turns->size(); ++i) {
    const engine::SpeakerTurn& turn = (*turns)[i];
    EXPECT_LT(turn.start_ms, turn.end_ms);
    EXPECT_LE(turn.end_ms, audio_ms(speech()));
    EXPECT_TRUE(turn.speaker == 1 || turn.speaker == 2);
    if (i > 0) {
      EXPECT_NE(turn.speaker, (*turns)[i - 1].speaker) << "neighbours of one speaker are merged";
    }
  }
}

TEST_F(WhisperEngineTest, EmptyAudioAnswersAtOnceWithoutALogLine) {
  testing::LogCapture log;
  const engine::Samples none;
  EXPECT_EQ(engine().transcribe(none), "");
  EXPECT_EQ(engine().transcribe_with_context(none, "earlier"), "");
  EXPECT_EQ(engine().transcribe_take(none, nullptr, nullptr), "");
  EXPECT_EQ(engine().transcribe_with_progress(none, [](float, std::optional<std::string_view>) { FAIL(); }), "");
  EXPECT_TRUE(engine().transcribe_timestamped(none)->empty());
  EXPECT_TRUE(engine().detect_speaker_turns(none)->empty());
  EXPECT_TRUE(log.lines().empty()) << log.text();
}

std::size_t lines_containing(const testing::LogCapture& log, std::string_view part) {
  std::size_t n = 0;
  for (const auto& line : log.lines()) n += line.message.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// A take's prompt is the terms given last, counted in characters; cleared terms give none.
TEST(WhisperEngineSettingsTest, TheTakesPromptFollowsThePromptTerms) {
  const test::ScopedEnv cpu(kDisableGpuVariable, "1");
  auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  WhisperEngine& engine = **loaded;
  engine.set_processor_count(kPinnedProcessors);
  const std::vector<float> speech = test::synthetic_speech(1.0);
  testing::LogCapture log;
  ASSERT_TRUE(engine.transcribe_take(speech, nullptr, nullptr).has_value());
  EXPECT_EQ(lines_containing(log, "Initial prompt: "), 0U) << log.text();
  engine.set_prompt_terms({std::string(kBuiltinPromptTerms) + ", Überweisung", std::nullopt});
  ASSERT_TRUE(engine.transcribe_take(speech, nullptr, nullptr).has_value());
  EXPECT_EQ(lines_containing(log, "of " + std::to_string(217 + 2 + 11) + " chars"), 1U) << log.text();
  engine.set_prompt_terms({});
  ASSERT_TRUE(engine.transcribe_take(speech, nullptr, nullptr).has_value());
  EXPECT_EQ(lines_containing(log, "Initial prompt: "), 1U) << "no prompt after the terms were cleared";
  engine.set_language("auto");
  EXPECT_EQ(engine.language(), "auto");
}

// The warm-up runs every stage once and stops: on these noise weights an ordinary pass decodes to
// the end of its text window, again at each higher temperature, for minutes on a busy machine.
TEST(WhisperEngineSettingsTest, AWarmUpDecodesAFewTokensOnceAndOtherPassesAreUnbounded) {
  const PassSpec warm_up{.threads = ThreadShare::Half, .single_segment = true, .warm_up = true};
  const PassSpec light{.threads = ThreadShare::Half, .single_segment = true};
  const PassSpec beam{.sampling = Sampling::BeamSearch};
  for (const auto& [name, spec, fallback, max_tokens] :
       {std::tuple{"warm-up", warm_up, 0.0f, kWarmUpTokens}, std::tuple{"light", light, 0.2f, 0},
        std::tuple{"beam", beam, 0.2f, 0}}) {
    const whisper_full_params params = pass_parameters(spec, 2, "en", nullptr);
    EXPECT_FLOAT_EQ(params.temperature_inc, fallback) << name;
    EXPECT_EQ(params.max_tokens, max_tokens) << name;
  }

  const test::ScopedEnv cpu(kDisableGpuVariable, "1");
  auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  (*loaded)->set_processor_count(kPinnedProcessors);
  auto segments = (*loaded)->run_pass(std::vector<float>(kSampleRate, 0.0f), warm_up);
  ASSERT_TRUE(segments.has_value()) << segments.error().display();
  int tokens = 0;
  for (const DecodedSegment& segment : *segments) tokens += segment.tokens;
  // The library stops after the token that reaches the cap.
  EXPECT_LE(tokens, kWarmUpTokens + 1);
}

// A decode that fails at temperature 0 is tried again at higher temperatures: a beam-search pass
// then draws five samples as whisper.cpp's own tool does (the library leaves the count unset for
// beam search, which meant one), a greedy pass one.
TEST(WhisperEngineSettingsTest, FallbackDecodesDrawFiveSamplesInBeamSearchAndOneInGreedyPasses) {
  struct Kind {
    const char* name;
    PassSpec spec;
    int best_of;
    int beam_size;
  };
  const std::vector<Kind> kinds = {
      {"take and window (beam)", beam_window_spec(std::nullopt), 5, 5},
      {"window after text (beam)", beam_window_spec("the claim was filed"), 5, 5},
      {"speaker turns (beam)", {.sampling = Sampling::BeamSearch, .no_timestamps = false, .speaker_turns = true}, 5, 5},
      {"whole buffer (greedy)", {.prompt_cap = kWholePassPromptCap}, 1, 0},
      {"light (greedy)", {.threads = ThreadShare::Half, .single_segment = true}, 1, 0},
      {"warm-up (greedy)", {.threads = ThreadShare::Half, .single_segment = true, .warm_up = true}, 1, 0},
  };
  for (const Kind& kind : kinds) {
    const whisper_full_params params = pass_parameters(kind.spec, 2, "en", nullptr);
    EXPECT_EQ(params.greedy.best_of, kind.best_of) << kind.name;
    if (kind.beam_size > 0) {
      EXPECT_EQ(params.strategy, WHISPER_SAMPLING_BEAM_SEARCH) << kind.name;
      EXPECT_EQ(params.beam_search.beam_size, kind.beam_size) << kind.name;
    } else {
      EXPECT_EQ(params.strategy, WHISPER_SAMPLING_GREEDY) << kind.name;
    }
  }
}

// The warm-up encodes a few positions, never a whole 30-second window.
TEST(WhisperEngineSettingsTest, TheWarmUpEncodesOnlyAFewPositions) {
  struct Case {
    std::size_t samples;
    int model_ctx;
    int expected;
  };
  for (const Case c : {Case{kSampleRate, 1500, 8}, Case{kSampleRate / 10, 1500, 5}, Case{1, 1500, 1}, Case{0, 1500, 1},
                       Case{60 * kSampleRate, 1500, 8}, Case{kSampleRate, 4, 4}, Case{kSampleRate, 0, 1}}) {
    EXPECT_EQ(warm_up_audio_ctx(c.samples, c.model_ctx), c.expected) << c.samples << " samples, " << c.model_ctx;
  }
}

// "auto" finds each recording's language in that recording: every pass that is a recording of its
// own detects again, whatever an earlier one found (language_detection_test.cpp counts what each
// detection encodes); a fixed language is never detected.
TEST(WhisperEngineSettingsTest, AutoLanguageIsDetectedForEachRecording) {
  const test::ScopedEnv cpu(kDisableGpuVariable, "1");
  const test::TempFolder temp;
  auto loaded = load_whisper_engine(make_model(temp.path(), "multilingual.bin", {"--multilingual"}), std::nullopt);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  WhisperEngine& engine = **loaded;
  engine.set_processor_count(kPinnedProcessors);
  const std::vector<float> speech = test::synthetic_speech(3.5);

  testing::LogCapture log;
  engine.set_language("auto");
  const auto first = engine.transcribe(speech);
  const auto second = engine.transcribe_take(speech, nullptr, nullptr);
  const auto third = engine.transcribe(speech);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(*third, *first) << "the detected language decodes as the detection pass did";
  EXPECT_EQ(lines_containing(log, "Detected language: "), 3U) << log.text();
  EXPECT_EQ(lines_containing(log, "Detected language: en"), 3U) << log.text();

  engine.set_language("de");
  ASSERT_TRUE(engine.transcribe(speech).has_value());
  EXPECT_EQ(lines_containing(log, "Detected language: "), 3U) << "a fixed language needs no detection";
}

// A small model draws on the edition's whole term list (tens of thousands of characters); the
// prompt goes to the decoder fitted to its token budget, chosen once for the passes that share it,
// and whisper.cpp has nothing to cut or complain about.
TEST(WhisperEngineSettingsTest, ALongPromptIsFittedOnceAndNothingIsLoggedAsAnError) {
  const test::ScopedEnv cpu(kDisableGpuVariable, "1");
  auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  WhisperEngine& engine = **loaded;
  engine.set_processor_count(kPinnedProcessors);
  std::string edition_terms(kBuiltinPromptTerms);
  for (int i = 0; utf8::scalar_count(edition_terms) < 32000; ++i) edition_terms += ", Term " + std::to_string(i);
  engine.set_prompt_terms({std::string(kBuiltinPromptTerms) + ", Acme Roofing", edition_terms});
  ASSERT_TRUE(engine.small_model());

  const std::vector<float> speech = test::synthetic_speech(3.5);
  testing::LogCapture log;
  ASSERT_TRUE(engine.transcribe(speech).has_value());
  ASSERT_TRUE(engine.transcribe(speech).has_value());
  ASSERT_TRUE(engine.transcribe_with_progress(speech, {}).has_value());
  ASSERT_TRUE(engine.transcribe_with_context(speech, "the roof was inspected on Tuesday").has_value());
  for (const auto& line : log.lines()) EXPECT_LT(line.level, spdlog::level::err) << line.message;
  // One fitting per cap: the whole pass twice, the beam pass, the whole pass with a previous text.
  EXPECT_EQ(lines_containing(log, "Initial prompt: "), 3U) << log.text();
}

// A take's recognition abandoned from another thread ends at whisper.cpp's next step with a
// failure, and so does a pass begun after that; resumed, the same engine recognises again. The
// model is wide enough that its pass over a whole window takes seconds.
TEST(WhisperEngineAbandonTest, AnAbandonedCallEndsWithAFailureAndTheEngineRecognisesOnceResumed) {
  const test::ScopedEnv cpu(kDisableGpuVariable, "1");
  const test::TempFolder temp;
  const std::string wide = make_model(temp.path(), "wide.bin",
                                      {"--audio-layers", "6", "--audio-width", "512", "--audio-heads", "8",
                                       "--text-width", "512", "--text-heads", "8"});
  auto loaded = load_whisper_engine(wide, std::nullopt);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  WhisperEngine& engine = **loaded;
  engine.set_processor_count(2);
  const std::vector<float> take = test::synthetic_speech(20.0);

  testing::LogCapture log;
  auto recognised = std::async(std::launch::async, [&] { return engine.transcribe_take(take, nullptr, nullptr); });
  ASSERT_TRUE(testing::eventually([&] { return log.count_containing("Encoder sized to the take") == 1; }));
  engine.abandon_calls();
  const auto abandoned = recognised.get();
  ASSERT_FALSE(abandoned.has_value());
  EXPECT_NE(abandoned.error().find("the pass was abandoned"), std::string::npos) << abandoned.error();
  const auto begun_after = engine.transcribe_take(take, nullptr, nullptr);
  ASSERT_FALSE(begun_after.has_value());
  EXPECT_NE(begun_after.error().find("the pass was abandoned"), std::string::npos) << begun_after.error();

  engine.resume_calls();
  const auto again = engine.transcribe_take(std::span(take).first(3 * kSampleRate), nullptr, nullptr);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_FALSE(again->empty());
}

TEST(WhisperEngineLoadTest, TheBackEndReallyLoadedIsNamed) {
  ::unsetenv(kDisableGpuVariable);
  ::unsetenv(kForceGpuVariable);
  const test::TempFolder temp;
  const fs::path folder = temp.path() / "runtime" / "whisper";
  testing::LogCapture log;
  GpuStartWatch gpu_start;
  auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, ProbeFiles{folder, gpu_start});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  // This machine has only the CPU back end: the engine names it, and no GPU is tried.
  EXPECT_EQ((*loaded)->engine_id(), "whisper-cpu");
  EXPECT_FALSE(fs::exists(folder / kProbeGuardFile));
  EXPECT_FALSE(fs::exists(folder / kGpuDisabledFile));
  const std::string text = log.text();
  EXPECT_NE(text.find("Loading Whisper model from " FW_TINY_MODEL_PATH), std::string::npos);
  EXPECT_NE(text.find("No GPU back end on this machine; the CPU serves recognition"), std::string::npos);
  EXPECT_NE(text.find("Whisper backend selected: cpu [whisper-cpu] (gpu=false, device=0)"), std::string::npos);
  EXPECT_NE(text.find("Warming up Whisper engine (cpu)..."), std::string::npos);
  EXPECT_NE(text.find("ms via cpu"), std::string::npos);
}

TEST(WhisperEngineLoadTest, EncoderDepthDecidesTheSmallModel) {
  const test::ScopedEnv cpu(kDisableGpuVariable, "1");
  const test::TempFolder temp;
  struct Case {
    const char* layers;
    bool small;
  };
  for (const Case c : {Case{"12", true}, Case{"13", false}}) {
    SCOPED_TRACE(c.layers);
    const std::string path = make_model(temp.path(), "layers.bin", {"--audio-layers", c.layers});
    auto loaded = load_whisper_engine(path, std::nullopt);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    EXPECT_EQ((*loaded)->small_model(), c.small);
  }
}

TEST(WhisperEngineLoadTest, MissingOrDamagedModelFilesAreRefusedWithTheLoadError) {
  const test::ScopedEnv cpu(kForceGpuVariable, "1");  // the GPU would be tried, but never is for a bad file
  const test::TempFolder temp;
  const fs::path folder = temp.path() / "probe";
  GpuStartWatch gpu_start;
  const ProbeFiles probe{folder, gpu_start};

  const std::string missing = (temp.path() / "no-such-model.bin").string();
  auto result = load_whisper_engine(missing, probe);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, engine::EngineError::ModelLoad);
  EXPECT_EQ(result.error().display(), "Failed to load model: Model file not found: " + missing);

  // A file on disk, not the connection: the sentence says which file and what to do.
  const auto damaged = [](const std::string& path) {
    return "The speech model file is damaged: " + path +
           ". Delete this file and try again, and Ferrowhistle downloads the model afresh.";
  };
  const auto full_size = fs::file_size(FW_TINY_MODEL_PATH);
  const std::vector<std::pair<std::string, std::uintmax_t>> cuts = {
      {"inside the header", 20}, {"before the first tensor", 300000}, {"inside the last tensor", full_size - 100}};
  for (const auto& [where, size] : cuts) {
    SCOPED_TRACE(where);
    const std::string path = make_model(temp.path(), "cut.bin", {"--truncate", std::to_string(size)});
    result = load_whisper_engine(path, probe);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, engine::EngineError::ModelDamaged);
    EXPECT_EQ(result.error().display(), damaged(path));
  }

  const std::string padded = make_model(temp.path(), "padded.bin", {});
  std::ofstream(padded, std::ios::binary | std::ios::app) << "trailing bytes";
  result = load_whisper_engine(padded, probe);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), damaged(padded));

  EXPECT_FALSE(fs::exists(folder / kGpuDisabledFile)) << "a bad file must not turn the GPU off";
  EXPECT_FALSE(fs::exists(folder / kProbeGuardFile));
}

TEST(WhisperEngineLoadTest, APathWithANulByteIsRefused) {
  const std::string path("model\0.bin", 10);
  const auto result = create_whisper_engine(path, cpu_backend_choice());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(),
            "Failed to load model: A null byte was detected in a user-provided string. Index: 5");
}

}  // namespace
}  // namespace ferrowhistle::whisper
