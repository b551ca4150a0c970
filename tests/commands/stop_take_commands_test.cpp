// Stopping a take as the page does it, end to end: a scripted microphone behind the real capture
// thread plays espeak-ng speech into the take, the real whisper.cpp recognises it with the
// generated tiny model, and the record and audit entry land in a real database file. Failures are
// injected at each step to show that a take is never silently lost.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <random>

#include "commands/area_settings.h"
#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/registry.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/app_state/app_state.h"
#include "services/audio/audio_capture.h"
#include "services/audio/microphone.h"
#include "services/database/database.h"
#include "services/dictation/outcome_checks.h"
#include "services/dictation/post_stop_pipeline.h"
#include "services/dictation/recognition_deadline.h"
#include "services/dictation/shortcut_take.h"
#include "services/dictation/shortcut_takes.h"
#include "services/dictation/start_take.h"
#include "services/dictation/stop_watchdog.h"
#include "services/dictation/stored_take_settings.h"
#include "services/dictation/take_notice.h"
#include "services/dictation/take_presses.h"
#include "services/dictation/transcription_save.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/paste/paste_common.h"
#include "services/paste/paste_state.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/storage/open_database.h"
#include "services/whisper/gpu_probe.h"
#include "services/whisper/whisper_engine.h"
#include "support/declared_answers.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/platform/memory_audio_input.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_desktop_services.h"
#include "support/platform/memory_global_shortcuts.h"
#include "support/platform/memory_notifications.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_text_input.h"
#include "support/platform/memory_tray.h"
#include "support/press_now.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "tools/run_quietly.h"
#include "tools/speech_samples.h"
#include "util/edition.h"

namespace ferrowhistle::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ferrowhistle::testing::LogCapture;

constexpr std::uint32_t kRate = 16000;
constexpr std::string_view kKeptSentence = " Your recording was kept as \"Ferrowhistle recording ";

// Slow: the take's recognition goes on until the engine is asked to abandon it, which the real
// engine then does, as whisper.cpp ends a long pass at its next step. Hangs: it never ends until
// the test lets it go, whatever it is asked, as a pass in a GPU driver that hangs.
enum class Injected { Nothing, EngineError, EngineThrows, Slow, Hangs };

// The real engine, with a failure the test can switch on, or words it hears instead.
class InjectingEngine final : public engine::SpeechEngine {
 public:
  explicit InjectingEngine(std::shared_ptr<engine::SpeechEngine> real) : real_(std::move(real)) {}
  std::atomic<Injected> injected{Injected::Nothing};
  std::optional<std::string> heard;  // set before the take starts
  bool claims_gpu = false;

  // Ends every hang; the calls in it answer a failure.
  void let_go() {
    {
      std::lock_guard lock(mutex_);
      let_go_ = true;
    }
    changed_.notify_all();
  }
  int calls_running() const { return calls_running_.load(); }

  engine::EngineResult<std::string> transcribe(engine::Samples s) const override { return real_->transcribe(s); }
  engine::EngineResult<std::string> transcribe_with_context(engine::Samples s,
                                                            std::optional<std::string_view> p) const override {
    return real_->transcribe_with_context(s, p);
  }
  engine::EngineResult<std::vector<engine::TimedSegment>> transcribe_timestamped(engine::Samples s) const override {
    return real_->transcribe_timestamped(s);
  }
  engine::EngineResult<std::vector<engine::SpeakerTurn>> detect_speaker_turns(engine::Samples s) const override {
    return real_->detect_speaker_turns(s);
  }
  engine::EngineResult<std::string> transcribe_with_progress(engine::Samples s,
                                                             const engine::ProgressReporter& r) const override {
    if (auto failed = inject()) return *failed;
    return real_->transcribe_with_progress(s, r);
  }
  engine::EngineResult<std::string> transcribe_take(engine::Samples s, engine::TakeAhead* ahead,
                                                    const engine::ProgressReporter* r) const override {
    ++calls_running_;
    struct Ended {
      std::atomic<int>& running;
      ~Ended() { --running; }
    } ended{calls_running_};
    if (injected.load() == Injected::Slow) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return abandoned_; });
    } else if (injected.load() == Injected::Hangs) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return let_go_; });
      return std::unexpected(std::string("let go by the test"));
    }
    if (auto failed = inject()) return *failed;
    return real_->transcribe_take(s, ahead, r);
  }
  // The real engine first: the slow call goes on into it once woken.
  void abandon_calls() const override {
    real_->abandon_calls();
    {
      std::lock_guard lock(mutex_);
      abandoned_ = true;
    }
    changed_.notify_all();
  }
  void resume_calls() const override {
    {
      std::lock_guard lock(mutex_);
      abandoned_ = false;
    }
    real_->resume_calls();
  }
  bool on_gpu() const override { return claims_gpu; }
  bool detects_language() const override { return real_->detects_language(); }
  void detect_language_ahead(std::shared_ptr<engine::TakeAhead> take, std::vector<float> speech) const override {
    real_->detect_language_ahead(std::move(take), std::move(speech));
  }
  void recognise_window_ahead(std::shared_ptr<engine::TakeAhead> take, std::size_t index,
                              std::vector<float> window) const override {
    real_->recognise_window_ahead(std::move(take), index, std::move(window));
  }
  void set_language(std::string value) override { real_->set_language(std::move(value)); }
  void set_prompt_terms(engine::PromptTerms terms) override { real_->set_prompt_terms(std::move(terms)); }
  void set_speaker_count(std::optional<std::uint32_t> count) override { real_->set_speaker_count(count); }
  void set_medical_fixes(bool on) override { real_->set_medical_fixes(on); }

 private:
  std::optional<engine::EngineResult<std::string>> inject() const {
    switch (injected.load()) {
      case Injected::EngineError:
        return std::unexpected(std::string("the decoder ran out of memory"));
      case Injected::EngineThrows:
        throw std::runtime_error("worker crashed");
      case Injected::Nothing:
      case Injected::Slow:
      case Injected::Hangs:
        break;
    }
    if (heard) return *heard;
    return std::nullopt;
  }
  std::shared_ptr<engine::SpeechEngine> real_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool abandoned_ = false;
  bool let_go_ = false;
  mutable std::atomic<int> calls_running_{0};
};

struct Answer {
  bool ok = false;
  std::string body;
};

class StopTakeCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv(whisper::kDisableGpuVariable, "1", 1);
    auto loaded = whisper::load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
    ::unsetenv(whisper::kDisableGpuVariable);
    if (loaded) {
      (*loaded)->set_processor_count(2);
      whisper_ = std::shared_ptr<whisper::WhisperEngine>(std::move(*loaded));
    }
    speech_ = new std::vector<float>(test::speech_or_synthetic("The adjuster inspected the roof on Tuesday.", 3.0));
  }
  static void TearDownTestSuite() {
    whisper_.reset();
    delete speech_;
  }

  // `editor`: the desktop has an editor in front with a text field, keys and the accessibility
  // permission; otherwise only the clipboard.
  explicit StopTakeCommandsTest(bool editor = false)
      : desktop_(shell_, editor ? platform::DesktopFacilities{.apps = &apps_,
                                                              .accessibility = &accessibility_,
                                                              .audio = &host_,
                                                              .clipboard = &clipboard_,
                                                              .keys = &keys_,
                                                              .input_events = &input_,
                                                              .fields = &fields_}
                                : platform::DesktopFacilities{.clipboard = &clipboard_}),
        areas_(*state_, desktop_, runtime_,
               AreaSettings{.model_downloads = std::nullopt,
                            .capture_target = std::nullopt,
                            .recognition_limits = [this](double seconds) {
                              return limits_ ? *limits_ : dictation::recognition_limits_now(seconds);
                            }}) {
    ::setenv("XDG_DATA_HOME", temp_.path().c_str(), 1);
    areas_.paste().auto_paste_enabled.store(false);
  }
  void SetUp() override {
    ASSERT_TRUE(whisper_) << "the tiny model did not load";
    engine_ = std::make_shared<InjectingEngine>(whisper_);
    *state_->engine->lock() = engine_;
    ASSERT_TRUE(areas_.library().ensure(temp_.path() / "db"));
    microphone_ = host_.add_device({});
    auto capture = audio::launch_capture_thread(
        audio::CaptureOpening{microphone_, {kRate, 1}, platform::SampleFormat::F32, "Memory Microphone", {}},
        areas_.dictation().recording.capture_target());
    ASSERT_TRUE(capture.has_value());
    *areas_.microphone().lock_capture() = std::move(*capture);
  }
  ~StopTakeCommandsTest() override {
    runtime_.stop();
    *areas_.microphone().lock_capture() = std::nullopt;
    ::unsetenv("XDG_DATA_HOME");
  }

  Answer call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    const CommandAnswer answer = ferrowhistle::testing::answer_of(dispatcher_, command, std::move(args)).get();
    return {answer.ok, answer.body};
  }

  // The answer of a call that may not come at once.
  std::future<CommandAnswer> call_later(std::string command, nlohmann::json args = nlohmann::json::object()) {
    return ferrowhistle::testing::answer_of(dispatcher_, command, std::move(args));
  }

  // Starts a take and plays `samples` into it as the device's thread would.
  void record(const std::vector<float>& samples, bool system_recording = false) {
    ASSERT_TRUE(call("start_recording", {{"systemRecording", system_recording}}).ok);
    speak(samples);
  }
  void speak(const std::vector<float>& samples) {
    auto stream = microphone_->streams().back();
    for (std::size_t at = 0; at < samples.size(); at += 1600) {
      const std::size_t n = std::min<std::size_t>(1600, samples.size() - at);
      stream->deliver(std::span<const float>(samples.data() + at, n));
    }
  }

  std::int64_t count(std::string_view sql) {
    auto db = state_->db->lock();
    if (!*db) return -1;
    return database::query_int64(**db, sql).value_or(-1);
  }
  std::size_t kept_files() {
    std::size_t n = 0;
    std::error_code ignored;
    const fs::path folder = temp_.path() / edition::application_id() / "Recordings not transcribed";
    for (const auto& entry : fs::directory_iterator(folder, ignored)) n += entry.path().extension() == ".wav";
    return n;
  }
  std::vector<nlohmann::ordered_json> progress_events() {
    std::vector<nlohmann::ordered_json> found;
    for (auto& event : shell_.events()) {
      if (event.name == "transcription-progress") found.push_back(event.payload);
    }
    return found;
  }

  static inline std::shared_ptr<whisper::WhisperEngine> whisper_;
  static inline std::vector<float>* speech_ = nullptr;

  // The limits of a take's recognition when a test sets them; the program's otherwise.
  std::optional<dictation::RecognitionLimits> limits_;

  test::TempFolder temp_;
  std::unique_ptr<AppState> state_ = AppState::create();
  std::shared_ptr<ferrowhistle::testing::ManualClock> clock_ = std::make_shared<ferrowhistle::testing::ManualClock>();
  TaskRuntime runtime_{2, 1, clock_};
  platform::MemoryShell shell_;
  platform::MemoryAudioHost host_;
  platform::MemoryClipboard clipboard_;
  platform::MemoryAccessibility accessibility_;
  platform::MemoryDesktopApps apps_;
  platform::MemoryFields fields_;
  platform::MemoryInputEvents input_;
  platform::MemoryKeyboard keys_{*clock_, apps_, clipboard_, fields_, input_};
  platform::Desktop desktop_;
  commands::Areas areas_;
  Dispatcher dispatcher_{CommandContext{*state_, areas_, runtime_}, build_command_registry()};
  std::shared_ptr<platform::MemoryAudioDevice> microphone_;
  std::shared_ptr<InjectingEngine> engine_;
};

TEST_F(StopTakeCommandsTest, AWindowTakeIsRecognisedSavedAuditedAndReported) {
  LogCapture log;
  record(*speech_);
  const auto started = clock_->elapsed();
  const Answer answer = call("stop_recording_and_transcribe", {{"autoPunctuate", true}});
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_GE(clock_->elapsed() - started, 400ms);
  EXPECT_FALSE(areas_.dictation().recording.is_recording->get());
  EXPECT_FALSE(areas_.takes().processing.load());

  const auto result = nlohmann::json::parse(answer.body);
  EXPECT_EQ(result["source"], "microphone");
  EXPECT_NEAR(result["audio_length_secs"].get<double>(), static_cast<double>(speech_->size()) / kRate, 1e-6);
  EXPECT_EQ(result["id"].get<std::string>().size(), 36u);
  EXPECT_FALSE(result.contains("speaker_label_warning"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions WHERE id = '" + result["id"].get<std::string>() +
                  "' AND source = 'microphone'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE event_type = 'transcription_complete'"), 1);
  EXPECT_EQ(kept_files(), 0u);

  // In order: finalizing, transcribing, the engine's reports in between, and the end.
  const auto events = progress_events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_FLOAT_EQ(events.front()["progress"].get<float>(), 0.1f);
  EXPECT_FLOAT_EQ(events[1]["progress"].get<float>(), 0.15f);
  EXPECT_EQ(events[1]["partial_text"], "Transcribing...");
  EXPECT_FLOAT_EQ(events.back()["progress"].get<float>(), 1.0f);
  EXPECT_TRUE(events.back()["partial_text"].is_null());
  for (std::size_t i = 2; i + 1 < events.size(); ++i) {
    EXPECT_GE(events[i]["progress"].get<float>(), 0.15f);
    EXPECT_LE(events[i]["progress"].get<float>(), 0.85f);
  }
  EXPECT_TRUE(log.contains(spdlog::level::info, "[TIMING] stop_pressed: 0ms, stopping recording"));
}

// With "auto", each take finds its language in the speech it heard while it recorded, so the
// stop's pass only decodes; the next take finds its own. The generated multilingual model guesses
// English whatever it hears.
TEST_F(StopTakeCommandsTest, EachAutoTakeFindsItsLanguageWhileItRecords) {
  const std::string model = (temp_.path() / "multilingual.bin").string();
  ASSERT_TRUE(test::run_quietly({FW_MAKE_TINY_MODEL, "--output", model, "--multilingual"}));
  ::setenv(whisper::kDisableGpuVariable, "1", 1);
  auto loaded = whisper::load_whisper_engine(model, std::nullopt);
  ::unsetenv(whisper::kDisableGpuVariable);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  std::shared_ptr<whisper::WhisperEngine> engine(std::move(*loaded));
  engine->set_processor_count(2);
  engine->set_language("auto");
  *state_->engine->lock() = engine;

  LogCapture log;
  for (std::size_t take = 1; take <= 2; ++take) {
    SCOPED_TRACE(take);
    record(test::synthetic_speech(4.5));
    ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return log.count_containing("Detected language: ") == take; }))
        << log.text();
    EXPECT_TRUE(areas_.dictation().recording.is_recording->get()) << "found while the take records";
    const Answer answer = call("stop_recording_and_transcribe", {});
    ASSERT_TRUE(answer.ok) << answer.body;
    EXPECT_EQ(log.count_containing("Detected language: "), take) << log.text();
    EXPECT_EQ(log.count_containing("Detected language: en (in 3.0s of speech)"), take) << log.text();
  }
}

// A take past one window: its windows are recognised while it records, and after the stop only
// the last one is left.
TEST_F(StopTakeCommandsTest, ALongTakesWindowsAreRecognisedWhileItRecords) {
  LogCapture log;
  record(test::synthetic_speech(62.0));
  ASSERT_TRUE(ferrowhistle::testing::eventually(
      [&] { return log.count_containing("of the take recognised while it records") == 2; }, std::chrono::minutes(2)))
      << log.text();
  EXPECT_TRUE(areas_.dictation().recording.is_recording->get());
  const Answer answer = call("stop_recording_and_transcribe", {});
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(log.count_containing("2 of 3 windows recognised while the take recorded; 2 of them stand"), 1U)
      << log.text();
  EXPECT_EQ(log.count_containing("Final chunk transcribed"), 1U) << "only the last window after the stop";
}

TEST_F(StopTakeCommandsTest, AShortcutInATakeInsertsWhatIsOnTheClipboard) {
  ASSERT_TRUE(
      call("add_expander_snippet",
           {{"trigger", "refno"}, {"expansion", "ref %clipboard%"}, {"category", "general"}, {"caseSensitive", true}})
          .ok);
  clipboard_.copy_text("CLM-4471");
  engine_->heard = "the claim refno was filed";
  record(*speech_);
  const Answer answer = call("stop_recording_and_transcribe", {{"autoPunctuate", true}});
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(nlohmann::json::parse(answer.body)["text"], "The claim ref CLM-4471 was filed.");
  EXPECT_EQ(clipboard_.reads(), 1);
}

TEST_F(StopTakeCommandsTest, TakeSettingsAreKeptByTheCoreAndReadBackAsStored) {
  EXPECT_EQ(call("get_take_settings").body, "null");
  const nlohmann::json settings = {
      {"removeFillers", true},
      {"autoPunctuate", true},
      {"snippetExpansion", false},
      {"speakerDiarization", false},
      {"autoSave", true},
      {"autoCopy", true},
      {"speakerCount", nullptr},
      {"spellAddToDictionary", false},
      {"notifications", false},
      {"appModes", {{{"appName", "Outlook"}, {"label", "Mail"}, {"overrides", {{"autoPunctuate", false}}}}}},
  };
  ASSERT_TRUE(call("set_take_settings", {{"settings", settings}}).ok);
  const Answer read = call("get_take_settings");
  ASSERT_TRUE(read.ok) << read.body;
  EXPECT_EQ(nlohmann::json::parse(read.body), settings);

  // Refused settings leave the stored ones as they were.
  EXPECT_FALSE(call("set_take_settings", {{"settings", "everything on"}}).ok);
  EXPECT_EQ(nlohmann::json::parse(call("get_take_settings").body), settings);
}

TEST_F(StopTakeCommandsTest, AShortcutTakeIsReportedAsSuch) {
  record(*speech_, true);
  const Answer answer = call("stop_recording_and_transcribe");
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(nlohmann::json::parse(answer.body)["source"], "system_hotkey");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions WHERE source = 'system_hotkey'"), 1);
}

TEST_F(StopTakeCommandsTest, AStopWithoutATakeAndASecondStopAnswerNotRecording) {
  EXPECT_EQ(call("stop_recording_and_transcribe").body, "Not currently recording");
  EXPECT_FALSE(areas_.takes().processing.load());
  record(*speech_);
  areas_.takes().processing.store(true);
  // Claimed by another stop (or the watchdog): this one leaves the take alone.
  EXPECT_EQ(call("stop_recording_and_transcribe").body, "Not currently recording");
  EXPECT_TRUE(areas_.dictation().recording.is_recording->get());
  areas_.takes().processing.store(false);
}

TEST_F(StopTakeCommandsTest, SilentAndNoiseFloorTakesSaveNothingKeepNothingAndPasteNothing) {
  struct Case {
    const char* name;
    std::vector<float> samples;
  };
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.0005f);
  std::vector<float> hum(3 * kRate);
  for (float& s : hum) s = noise(random);
  const Case cases[] = {{"digital silence", std::vector<float>(3 * kRate, 0.0f)}, {"faint noise floor", hum}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record(c.samples);
    const Answer answer = call("stop_recording_and_transcribe");
    EXPECT_FALSE(answer.ok) << answer.body;
    EXPECT_TRUE(answer.body.starts_with("Audio too quiet") || answer.body == "No speech detected in recording")
        << answer.body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
    EXPECT_EQ(kept_files(), 0u);
  }
}

TEST_F(StopTakeCommandsTest, AFailureAtEachStepKeepsTheTakeAndSaysWhere) {
  struct Case {
    const char* name;
    std::function<void()> inject;
    std::string headline;
  };
  const Case cases[] = {
      {"engine not ready",
       [&] {
         state_->engine->set(nullptr);
         areas_.engine_life().engine_reload.set({});
       },
       "This recording could not be transcribed because Ferrowhistle was not ready."},
      {"dictionary not ready", [&] { state_->db->set(nullptr); },
       "This recording could not be transcribed because Ferrowhistle was not ready."},
      {"recognition error", [&] { engine_->injected = Injected::EngineError; },
       "Transcription failed: the decoder ran out of memory"},
      {"pipeline task failed", [&] { engine_->injected = Injected::EngineThrows; }, "Task failed: worker crashed"},
  };
  std::size_t kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record(*speech_);
    c.inject();
    const Answer answer = call("stop_recording_and_transcribe");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.body.starts_with(c.headline + std::string(kKeptSentence))) << answer.body;
    EXPECT_EQ(kept_files(), ++kept);
    EXPECT_FALSE(areas_.dictation().recording.is_recording->get());
    EXPECT_FALSE(areas_.takes().processing.load());
    // Put back what the case took away.
    engine_->injected = Injected::Nothing;
    *state_->engine->lock() = engine_;
    const bool closed = state_->db->get() == nullptr;
    if (closed) {
      ASSERT_TRUE(areas_.library().ensure(temp_.path() / "db"));
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 0);
}

// After the idle unload dropped the engine, a take's microphone opens at the press and the model
// loads meanwhile: the speech from the press on is recognised once it is loaded, and a model that
// does not load keeps the take.
TEST_F(StopTakeCommandsTest, AfterTheIdleUnloadTheMicrophoneOpensWhileTheModelLoads) {
  ::setenv(whisper::kDisableGpuVariable, "1", 1);
  const std::string damaged = (temp_.path() / "damaged.bin").string();
  std::ofstream(damaged) << "not a model";
  struct Case {
    const char* name;
    std::string model;
    bool recognised;
  };
  const Case cases[] = {{"the model loads", FW_TINY_MODEL_PATH, true}, {"the model is damaged", damaged, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->engine->set(nullptr);
    areas_.engine_life().engine_reload.set({c.model, "general", "en"});
    // The model load is held up until the test lets it go, as a slow disk would hold it.
    std::unique_lock loading(areas_.engine_life().engine_load_lock);
    auto started = call_later("start_recording");
    const bool answered = started.wait_for(10s) == std::future_status::ready;
    if (!answered) loading.unlock();
    ASSERT_TRUE(answered) << "the microphone waited for the model";
    ASSERT_TRUE(started.get().ok);
    EXPECT_TRUE(microphone_->streams().back()->snapshot().running);
    EXPECT_EQ(state_->engine->get(), nullptr) << "recording before the model is loaded";
    speak(*speech_);
    loading.unlock();
    const Answer answer = call("stop_recording_and_transcribe");
    if (c.recognised) {
      ASSERT_TRUE(answer.ok) << answer.body;
      EXPECT_EQ(nlohmann::json::parse(answer.body)["source"], "microphone");
    } else {
      EXPECT_FALSE(answer.ok);
      EXPECT_TRUE(answer.body.starts_with(
          "This recording could not be transcribed because Ferrowhistle was not ready." + std::string(kKeptSentence)))
          << answer.body;
      EXPECT_EQ(kept_files(), 1u);
    }
  }
  ::unsetenv(whisper::kDisableGpuVariable);
}

// A recognition past its deadline is abandoned, which the engine does when asked (whisper.cpp ends a
// pass at its next step): the take is kept and the same engine recognises the next take.
TEST_F(StopTakeCommandsTest, ATakePastItsDeadlineIsKeptAndTheEngineRecognisesTheNext) {
  LogCapture log;
  engine_->injected = Injected::Slow;
  limits_ = dictation::RecognitionLimits{10ms, std::chrono::minutes(2)};
  record(*speech_);
  const Answer late = call("stop_recording_and_transcribe");
  EXPECT_FALSE(late.ok);
  EXPECT_TRUE(late.body.starts_with(std::string(dictation::kEngineTooSlowText) + std::string(kKeptSentence)))
      << late.body;
  EXPECT_EQ(kept_files(), 1u);
  EXPECT_FALSE(areas_.takes().processing.load());
  EXPECT_EQ(state_->engine->get(), engine_) << "it ended the recognition when asked: it stays";
  EXPECT_EQ(log.count_containing("the pass was abandoned"), 1U) << log.text();

  engine_->injected = Injected::Nothing;
  limits_.reset();
  record(*speech_);
  const Answer next = call("stop_recording_and_transcribe");
  ASSERT_TRUE(next.ok) << next.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 1);
}

// An engine that does not end the recognition even when asked has stopped answering: the take is
// kept, the engine is left to its recognition for good (and the GPU turned off where it ran there: a
// driver that hangs would hang the next load too), and the next press records at once while a
// fresh engine loads.
TEST_F(StopTakeCommandsTest, AnEngineThatStopsAnsweringIsLeftAndTheNextTakeLoadsAFreshOne) {
  const test::ScopedEnv cpu(whisper::kDisableGpuVariable, "1");
  const fs::path gpu_off =
      temp_.path() / edition::application_id() / "runtime" / "whisper" / std::string(whisper::kGpuDisabledFile);
  struct Case {
    const char* name;
    bool on_gpu;
  };
  std::size_t kept = 0;
  for (const Case c : {Case{"on the processor", false}, Case{"on a GPU", true}}) {
    SCOPED_TRACE(c.name);
    auto hung = std::make_shared<InjectingEngine>(whisper_);
    hung->injected = Injected::Hangs;
    hung->claims_gpu = c.on_gpu;
    *state_->engine->lock() = hung;
    areas_.engine_life().engine_reload.set({FW_TINY_MODEL_PATH, "general", "en"});
    limits_ = dictation::RecognitionLimits{10ms, 10ms};
    record(*speech_);
    const Answer stuck = call("stop_recording_and_transcribe");
    EXPECT_FALSE(stuck.ok);
    EXPECT_TRUE(
        stuck.body.starts_with(std::string(dictation::kEngineStoppedAnsweringText) + std::string(kKeptSentence)))
        << stuck.body;
    EXPECT_EQ(kept_files(), ++kept);
    EXPECT_EQ(state_->engine->get(), nullptr) << "never used again";
    EXPECT_EQ(hung->calls_running(), 1) << "its recognition is left running";
    EXPECT_EQ(fs::exists(gpu_off), c.on_gpu);

    limits_.reset();
    const Answer started = call("start_recording");
    ASSERT_TRUE(started.ok) << started.body;
    speak(*speech_);
    const Answer next = call("stop_recording_and_transcribe");
    ASSERT_TRUE(next.ok) << next.body;
    const auto fresh = state_->engine->get();
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, hung);

    hung->let_go();
    EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return hung->calls_running() == 0; }));
    std::error_code ignored;
    fs::remove(gpu_off, ignored);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 2);
}

TEST_F(StopTakeCommandsTest, AFailedHistorySaveIsNoSuccessButTheTextIsStillReturned) {
  {
    auto db = state_->db->lock();
    ASSERT_TRUE(
        (*db)->execute("CREATE TRIGGER refuse BEFORE INSERT ON transcriptions BEGIN SELECT RAISE(ABORT, "
                       "'disk full'); END;"));
  }
  record(*speech_);
  const Answer answer = call("stop_recording_and_transcribe");
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(nlohmann::json::parse(answer.body)["speaker_label_warning"],
            "This transcript could not be saved to the history.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE event_type = 'transcription_complete'"), 1);
}

TEST_F(StopTakeCommandsTest, SpeakerLabelsAskedForButNotSetUpComeWithTheWarning) {
  record(*speech_);
  const Answer answer = call("stop_recording_and_transcribe", {{"speakerDiarization", true}, {"speakerCount", 2}});
  ASSERT_TRUE(answer.ok) << answer.body;
  const auto result = nlohmann::json::parse(answer.body);
  EXPECT_FALSE(result.contains("speaker_segments"));
  EXPECT_EQ(result["speaker_label_warning"],
            "Speaker labels are not set up yet. Your transcript will come without labels.");
}

TEST_F(StopTakeCommandsTest, TheWatchdogKeepsATakeNoStopArrivedFor) {
  record(*speech_, true);
  dictation::spawn_stop_watchdog(runtime_, areas_.takes(), areas_.dictation(), shell_, areas_.tray());
  clock_->advance(dictation::kStopWatchdogDelay);
  EXPECT_FALSE(areas_.dictation().recording.is_recording->get());
  EXPECT_EQ(kept_files(), 1u);
  EXPECT_EQ(call("stop_recording_and_transcribe").body, "Not currently recording");
}

// The recording shortcut's two presses with the core finishing the take: the in-memory desktop
// (an editor with a text field, the clipboard, keys) and the real engine.
class ShortcutTakeTest : public StopTakeCommandsTest {
 protected:
  static constexpr std::int64_t kEditor = 301;

  ShortcutTakeTest() : StopTakeCommandsTest(true) {
    apps_.launch({"Editor", kEditor});
    apps_.bring_to_front(kEditor);
    fields_.set_field(kEditor, "");
  }

  // The areas' take start; a finish that keeps its outcome, on a desk that may be a Wayland one.
  dictation::TakePresses make_shortcut() {
    RecordingActions actions{
        .start_recording = [this] { return areas_.shortcut_takes().start(); },
        .spawn_stop_watchdog = [] {},
        .show_overlay = [] { return std::expected<void, std::string>(); },
        .finish_take =
            [this] {
              paste::PasteDesk desk = areas_.paste_desk();
              desk.keys_reach_x11_only = wayland_;
              dictation::ShortcutTakeFinish take(areas_.take_stop(), state_->engine, state_->db, areas_.dictation(),
                                                 areas_.paste(), desk, areas_.tray(), areas_.overlay(), notices_);
              outcome_ = take.finish();
            },
        .adopt_recording = [this] { return areas_.shortcut_takes().adopt(); },
        .nothing_recorded =
            [this] { return dictation::nothing_recorded(areas_.dictation().recording, areas_.microphone()); },
    };
    return dictation::TakePresses(*areas_.dictation().recording.is_recording,
                                  *areas_.dictation().recording.stop_requested, areas_.takes(), areas_.paste().targets,
                                  shell_, apps_, runtime_, std::move(actions));
  }

  // One take with the recording shortcut in which the engine hears `heard`: the first press, the
  // speech, `at_stop` just before the second press 200 ms later, and the clipboard the paste
  // borrowed back a moment afterwards.
  void shortcut_take(const std::string& heard, const std::function<void()>& at_stop = {}) {
    engine_->heard = heard;
    auto shortcut = make_shortcut();
    ferrowhistle::testing::press_now(shortcut);
    ASSERT_TRUE(areas_.dictation().recording.is_recording->get());
    speak(*speech_);
    if (at_stop) at_stop();
    clock_->advance(200ms);
    ferrowhistle::testing::press_now(shortcut);
    clock_->advance(paste::kClipboardRestoreDelay);
  }
  void save_voice_command(std::string phrase, std::string typed) {
    const nlohmann::json command = {{"phrase", std::move(phrase)},
                                    {"steps", {{{"type", "text"}, {"text", std::move(typed)}}}}};
    const Answer saved = call("save_voice_command", {{"command", command}});
    ASSERT_TRUE(saved.ok) << saved.body;
  }

  // The payloads of every "shortcut-take-finished" and the last result the pill was given.
  std::vector<nlohmann::ordered_json> finished_events() {
    std::vector<nlohmann::ordered_json> found;
    for (auto& event : shell_.events()) {
      if (event.name == dictation::kShortcutTakeFinishedEvent.name) found.push_back(event.payload);
    }
    return found;
  }
  std::optional<nlohmann::json> pill_result() {
    std::optional<nlohmann::json> last;
    for (const auto& script : shell_.scripts(platform::kOverlayWindow)) {
      if (script.starts_with("setResult(")) last = nlohmann::json::parse(script.substr(10, script.size() - 11));
    }
    return last;
  }

  platform::MemoryGlobalShortcuts shortcuts_;
  platform::MemoryNotifications notices_;
  bool wayland_ = false;
  std::optional<dictation::ShortcutTakeOutcome> outcome_;
};

TEST_F(ShortcutTakeTest, APressWithin100msOfTheLastIsABounce) {
  auto shortcut = make_shortcut();
  ferrowhistle::testing::press_now(shortcut);
  ASSERT_TRUE(areas_.dictation().recording.is_recording->get());
  speak(*speech_);
  clock_->advance(50ms);
  ferrowhistle::testing::press_now(shortcut);
  EXPECT_TRUE(areas_.dictation().recording.is_recording->get());
  EXPECT_FALSE(areas_.dictation().recording.stop_requested->load());
  EXPECT_FALSE(outcome_);
  clock_->advance(100ms);
  ferrowhistle::testing::press_now(shortcut);
  EXPECT_FALSE(areas_.dictation().recording.is_recording->get());
  EXPECT_TRUE(outcome_);
}

TEST_F(ShortcutTakeTest, ATakeWithoutWordsHidesThePillAndPastesNothing) {
  clipboard_.copy_text("before");
  engine_->heard = " ... ";
  auto shortcut = make_shortcut();
  ferrowhistle::testing::press_now(shortcut);
  speak(*speech_);
  clock_->advance(200ms);
  ferrowhistle::testing::press_now(shortcut);

  ASSERT_TRUE(outcome_);
  EXPECT_EQ(outcome_->error, std::string(dictation::kNoSpeechDetected));
  EXPECT_FALSE(outcome_->pasted);
  EXPECT_EQ(fields_.text(kEditor), "");
  EXPECT_EQ(clipboard_.text(), "before");
  EXPECT_FALSE(pill_result());
  EXPECT_EQ(shell_.scripts(platform::kOverlayWindow).back(), "setHidden()");
  EXPECT_FALSE(areas_.dictation().recording.is_recording->get());
  EXPECT_FALSE(areas_.takes().processing.load());
  const auto events = finished_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["error"], dictation::kNoSpeechDetected);
  EXPECT_TRUE(events[0]["id"].is_null());
  // The window is not in front: the desktop says why, once.
  const auto notices = notices_.shown();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, edition::product_name());
  EXPECT_EQ(notices[0].body, dictation::plain_start_error(dictation::kNoSpeechDetected));
}

TEST_F(ShortcutTakeTest, TheCoreFinishesTheTakeAndSaysWhatBecameOfTheText) {
  struct Case {
    const char* name{};
    bool auto_paste = true;
    bool wayland = false;             // keys reach X11 windows only, and none is in front at the stop
    std::optional<bool> mode_copy{};  // the Editor's own Auto-copy
    bool spell_add = false;           // spelled words go into the dictionary
    std::function<void()> before{};   // what the user did before the take
    std::string heard{};
    Injected injected = Injected::Nothing;
    // Afterwards:
    std::string text{};  // kept in the library when not empty
    bool pasted = false;
    bool copied = false;
    std::optional<std::string> note{};         // on the pill and in the event
    std::optional<std::string> error{};        // how the outcome's error starts
    bool kept = false;                         // the recording kept, for a recognition that failed
    std::optional<bool> pill_ok{};             // nothing: the pill was hidden without a result
    std::optional<std::string> pill_reason{};  // why the pill says the paste failed, where it does
    std::string field{};                       // the Editor's text
    std::string clipboard{};
    std::vector<std::string> added{};  // terms added to the dictionary
    bool notice = false;               // the desktop announced the take
  };
  const std::string text = "Roof claim approved.";
  const std::string spelled = "Call Nguyen today.";
  const Case cases[] = {
      {.name = "auto-paste on: pasted into the program in front",
       .heard = text,
       .text = text,
       .pasted = true,
       .pill_ok = true,
       .field = text,
       .clipboard = "before",
       .notice = true},
      {.name = "the program's mode keeps the text on the clipboard",
       .mode_copy = true,
       .heard = text,
       .text = text,
       .pasted = true,
       .pill_ok = true,
       .field = text,
       .clipboard = text,
       .notice = true},
      {.name = "auto-paste on, no keys reach the program: copied for Ctrl+V",
       .wayland = true,
       .heard = text,
       .text = text,
       .copied = true,
       .note = std::string(dictation::kCopiedForPaste),
       .pill_ok = true,
       .clipboard = text,
       .notice = true},
      {.name = "auto-paste off: copied",
       .auto_paste = false,
       .heard = text,
       .text = text,
       .copied = true,
       .pill_ok = true,
       .clipboard = text,
       .notice = true},
      {.name = "a spelled word goes into the dictionary and the note says so",
       .spell_add = true,
       .heard = "Call spell N G U Y E N today.",
       .text = spelled,
       .pasted = true,
       .note = "Pasted into Editor: added Nguyen to your dictionary",
       .pill_ok = true,
       .field = spelled,
       .clipboard = "before",
       .added = {"Nguyen"},
       .notice = true},
      {.name = "\"scratch that\" removes the last dictation",
       .before = [&] { shortcut_take(text); },
       .heard = "Scratch that.",
       .note = "Removed the last dictation",
       .pill_ok = true,
       .clipboard = "before"},
      {.name = "\"scratch that\" after the user typed removes nothing",
       .before =
           [&] {
             shortcut_take(text);
             fields_.set_field(kEditor, text + " Typed by hand.");
           },
       .heard = "Scratch that.",
       .note = "Nothing removed: the text changed after the last dictation.",
       .pill_ok = false,
       .field = text + " Typed by hand.",
       .clipboard = "before"},
      {.name = "a voice command runs in the program in front",
       .before = [&] { save_voice_command("sign off", "Kind regards"); },
       .heard = "Sign off.",
       .note = "Ran \"sign off\"",
       .pill_ok = true,
       .field = "Kind regards",
       .clipboard = "before"},
      {.name = "a failed recognition keeps the take and hides the pill",
       .heard = text,
       .injected = Injected::EngineError,
       .error = "Transcription failed: the decoder ran out of memory" + std::string(kKeptSentence),
       .kept = true,
       .clipboard = "before",
       .notice = true},
      {.name = "a recognition past its deadline keeps the take and hides the pill",
       .before =
           [&] {
             limits_ = dictation::RecognitionLimits{10ms, std::chrono::minutes(2)};
           },
       .heard = text,
       .injected = Injected::Slow,
       .error = std::string(dictation::kEngineTooSlowText) + std::string(kKeptSentence),
       .kept = true,
       .clipboard = "before",
       .notice = true},
      {.name = "the clipboard refuses the text: the pill says the paste failed",
       .before = [&] { clipboard_.set_refuses_writes(true); },
       .heard = text,
       .text = text,
       .error = "Could not put the text on the clipboard, so nothing was pasted.",
       .pill_ok = false,
       .pill_reason = "other",
       .clipboard = "before",
       .notice = true},
      {.name = "the user's clipboard could not be saved: pasted, and the pill says it was not kept",
       .before = [&] { clipboard_.set_owner_delay(*clock_, std::nullopt); },
       .heard = text,
       .text = text,
       .pasted = true,
       .note = "Pasted into Editor: your clipboard could not be kept",
       .pill_ok = true,
       .field = text,
       .clipboard = text,
       .notice = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fields_.set_field(kEditor, "");
    clipboard_.copy_text("before");
    apps_.bring_to_front(kEditor);
    areas_.paste().auto_paste_enabled.store(c.auto_paste);
    dictation::TakeSettings settings;
    settings.spell_add_to_dictionary = c.spell_add;
    if (c.mode_copy) {
      dictation::ProgramMode mode;
      mode.app_name = "editor";
      mode.overrides.auto_copy = c.mode_copy;
      settings.modes.push_back(mode);
    }
    {
      auto db = state_->db->lock();
      ASSERT_TRUE(dictation::store_take_settings(**db, settings));
    }
    wayland_ = c.wayland;
    if (c.before) c.before();
    const auto notices_before = notices_.shown().size();
    const auto kept_before = kept_files();
    shell_.clear_records();
    engine_->injected = c.injected;
    outcome_.reset();

    shortcut_take(c.heard, [&] {
      if (c.wayland) apps_.quit(kEditor);
    });

    ASSERT_TRUE(outcome_);
    engine_->injected = Injected::Nothing;
    EXPECT_EQ(outcome_->text, c.text);
    EXPECT_EQ(outcome_->pasted, c.pasted);
    EXPECT_EQ(outcome_->copied, c.copied);
    EXPECT_EQ(outcome_->note, c.note);
    EXPECT_EQ(outcome_->error.has_value(), c.error.has_value()) << outcome_->error.value_or("");
    if (c.error && outcome_->error) {
      EXPECT_TRUE(outcome_->error->starts_with(*c.error)) << *outcome_->error;
    }
    EXPECT_EQ(kept_files(), kept_before + (c.kept ? 1 : 0));
    EXPECT_EQ(fields_.text(kEditor), c.field);
    EXPECT_EQ(clipboard_.text(), c.clipboard);
    const bool saved = !c.text.empty();
    EXPECT_EQ(outcome_->id.has_value(), saved);
    if (saved) {
      EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions WHERE id = '" + *outcome_->id + "'"), 1);
    }
    std::vector<std::string> added;
    for (const auto& term : outcome_->added_terms) {
      added.push_back(term.term);
      EXPECT_EQ(count("SELECT COUNT(*) FROM dictionary WHERE id = '" + term.id + "'"), 1) << term.term;
    }
    EXPECT_EQ(added, c.added);

    const auto pill = pill_result();
    ASSERT_EQ(pill.has_value(), c.pill_ok.has_value());
    if (pill) {
      EXPECT_EQ((*pill)["ok"], *c.pill_ok);
      EXPECT_EQ((*pill)["copied"], c.copied);
      EXPECT_EQ((*pill)["note"], c.note ? nlohmann::json(*c.note) : nlohmann::json(nullptr));
      if (c.pasted) {
        EXPECT_EQ((*pill)["app"], "Editor");
      }
      if (c.pill_reason) {
        EXPECT_EQ((*pill)["reason"], *c.pill_reason);
      }
    } else {
      EXPECT_EQ(shell_.scripts(platform::kOverlayWindow).back(), "setHidden()");
    }

    const auto events = finished_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], saved ? nlohmann::json(*outcome_->id) : nlohmann::json(nullptr));
    EXPECT_EQ(events[0]["text"], c.text);
    EXPECT_EQ(events[0]["words"], dictation::word_count(c.text));
    EXPECT_EQ(events[0]["pasted"], c.pasted);
    EXPECT_EQ(events[0]["note"], c.note ? nlohmann::json(*c.note) : nlohmann::json(nullptr));
    EXPECT_EQ(events[0]["addedTerms"].size(), c.added.size());
    // One notice per take, from the core: the text the pages used to show, or why it failed while
    // the window is not in front; "scratch that" and voice commands answer on the pill only.
    const auto notices = notices_.shown();
    ASSERT_EQ(notices.size(), notices_before + (c.notice ? 1 : 0));
    if (c.notice && c.error) {
      EXPECT_EQ(notices.back().title, edition::product_name());
      EXPECT_EQ(notices.back().body, dictation::plain_start_error(*outcome_->error));
    } else if (c.notice) {
      EXPECT_EQ(notices.back().title, dictation::kTakeCompleteTitle);
      EXPECT_EQ(notices.back().body, c.text);
    }

    if (c.wayland) {
      apps_.launch({"Editor", kEditor});
      fields_.set_field(kEditor, "");
    }
    clipboard_.set_refuses_writes(false);
    clipboard_.set_owner_delay(*clock_, 0ms);
    limits_.reset();
  }
}

// A take the history cannot keep (a full disk, a file that refuses writes) is still pasted, and the
// pill and the desktop say it is not in the history: it is never taken for saved.
TEST_F(ShortcutTakeTest, ATakeTheHistoryCannotKeepIsPastedAndSaysSo) {
  {
    auto db = state_->db->lock();
    ASSERT_TRUE((*db)->execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON transcriptions BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"));
  }
  fields_.set_field(kEditor, "");
  apps_.bring_to_front(kEditor);
  areas_.paste().auto_paste_enabled.store(true);
  shortcut_take("Roof claim approved.");

  ASSERT_TRUE(outcome_);
  EXPECT_FALSE(outcome_->error);
  EXPECT_TRUE(outcome_->pasted);
  EXPECT_EQ(fields_.text(kEditor), "Roof claim approved.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 0);
  const std::string note = "Pasted into Editor. " + std::string(dictation::kHistoryNotSavedWarning);
  EXPECT_EQ(outcome_->note, note);
  const auto pill = pill_result();
  ASSERT_TRUE(pill);
  EXPECT_EQ((*pill)["note"], note);
  const auto notices = notices_.shown();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().title, edition::product_name());
  EXPECT_EQ(notices.back().body, dictation::kHistoryNotSavedWarning);
}

// A take with no program to paste into (none was in front at the start or the stop): the text is
// saved and left on the clipboard, the pill says it was copied (never that it is lost), and the tray
// counts it as Home does, from the core's own figures. Each later take moves the tray on.
// A microphone pulled out during a shortcut take (its stream stopped by itself): the take ends at
// once with what it kept, pasted and saved as any take, and says so on the pill, to the pages and
// on the desktop; the pages hear the microphone is gone. The next press opens the microphone anew
// (the device in place cannot start any more: the system's default) and records.
TEST_F(ShortcutTakeTest, AMicrophoneThatStopsDuringTheTakeEndsItWithWhatItKeptAndSaysSo) {
  const std::string text = "Roof claim approved.";
  engine_->heard = text;
  areas_.paste().auto_paste_enabled.store(true);
  auto shortcut = make_shortcut();
  areas_.dictation().recording.stream_stops->when_stopped_during_take([&shortcut] { shortcut.microphone_stopped(); });
  ferrowhistle::testing::press_now(shortcut);
  speak(*speech_);
  microphone_->streams().back()->raise_error("the microphone was disconnected");

  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return !notices_.shown().empty(); })) << "the take goes on";
  const std::string note = dictation::microphone_stopped_note(static_cast<double>(speech_->size()) / kRate);
  const auto events = finished_events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0]["text"], text);
  EXPECT_EQ(events[0]["pasted"], true);
  EXPECT_EQ(events[0]["note"], "Pasted into Editor: " + note);
  EXPECT_EQ(fields_.text(kEditor), text);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions WHERE source = 'system_hotkey'"), 1);
  EXPECT_EQ(notices_.shown()[0].body, note + "\n" + text);
  EXPECT_EQ(std::ranges::count_if(shell_.events(),
                                  [](const auto& event) { return event.name == kMicrophoneStoppedEvent.name; }),
            1);
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return !areas_.takes().processing.load(); }));

  // The device in place stays gone; the system's default is there.
  microphone_->update_script(
      [](platform::MemoryAudioDeviceScript& script) { script.play_error = "the microphone was disconnected"; });
  const auto built_in = host_.add_device({.name = std::string("Built-in")});
  host_.set_default(built_in);
  clock_->advance(200ms);
  ferrowhistle::testing::press_now(shortcut);
  EXPECT_TRUE(areas_.dictation().recording.is_recording->get());
  ASSERT_EQ(built_in->streams().size(), 1U);
  EXPECT_TRUE(built_in->streams()[0]->snapshot().running);
  EXPECT_FALSE(areas_.dictation().recording.stream_stops->stopped_during_take());
}

// Pulled out before it sent any sound: nothing is kept, and the take says why.
TEST_F(ShortcutTakeTest, AMicrophoneThatStopsBeforeItSentAnySoundSaysSo) {
  auto shortcut = make_shortcut();
  areas_.dictation().recording.stream_stops->when_stopped_during_take([&shortcut] { shortcut.microphone_stopped(); });
  ferrowhistle::testing::press_now(shortcut);
  microphone_->streams().back()->raise_error("the microphone was disconnected");
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return !finished_events().empty(); })) << "the take goes on";
  EXPECT_EQ(finished_events()[0]["error"], dictation::kMicrophoneStoppedEmptyText);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 0);
}

TEST_F(ShortcutTakeTest, ATakeWithNoTargetIsCopiedAndCountedOnThePillTheTrayAndHome) {
  auto icon = std::make_shared<platform::MemoryTrayIcon>();
  areas_.tray().set_icon(icon);
  const auto tray_line = [&](std::string_view id) {
    const auto menu = icon->last_menu();
    for (const auto& item : menu->items) {
      if (item.id == id) return item.text;
    }
    return std::string();
  };
  for (const auto& [heard, words_today] :
       {std::pair{"Roof claim approved today.", 4}, std::pair{"Hail damage noted.", 7}}) {
    SCOPED_TRACE(heard);
    shell_.clear_records();
    clipboard_.copy_text("before");
    areas_.paste().auto_paste_enabled.store(true);
    apps_.bring_to_front(std::nullopt);
    engine_->heard = heard;
    outcome_.reset();
    auto shortcut = make_shortcut();
    ferrowhistle::testing::press_now(shortcut);
    EXPECT_EQ(icon->last_text("status"), "Recording...") << "the core shows the take, no page needed";
    speak(*speech_);
    clock_->advance(200ms);
    ferrowhistle::testing::press_now(shortcut);

    ASSERT_TRUE(outcome_);
    EXPECT_EQ(outcome_->error, paste::no_target_message());
    EXPECT_TRUE(outcome_->copied);
    ASSERT_TRUE(outcome_->id);
    EXPECT_EQ(clipboard_.text(), heard);
    const auto pill = pill_result();
    ASSERT_TRUE(pill);
    EXPECT_EQ((*pill)["ok"], true);
    EXPECT_EQ((*pill)["copied"], true);
    EXPECT_EQ((*pill)["note"], "Copied: no app to paste into, press Ctrl+V where you want it");
    const auto events = finished_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], *outcome_->id) << "saved: the pages reload today's figures";
    // The tray follows the take once it is saved.
    EXPECT_EQ(tray_line("words-today"), fmt::format("Words today: {}", words_today));
    EXPECT_EQ(tray_line("last-transcription"), fmt::format("\"{}\"", heard));
  }
}

}  // namespace
}  // namespace ferrowhistle::commands
