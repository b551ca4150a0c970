// Takes pressed before the speech engine is ready, end to end: the real engine start (the load at
// launch and the pages' start) with the generated tiny model in a temporary home, a scripted
// microphone behind the real capture thread, the real whisper.cpp and a real database file. The take
// records at once on the system's default microphone, waits for the engine at its stop and is
// recognised once the engine is ready; when the engine does not start the recording is kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <limits>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/registry.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "platform/paths.h"
#include "services/app_state/app_state.h"
#include "services/audio/microphone.h"
#include "services/database/database.h"
#include "services/database/meta.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/early_take.h"
#include "services/dictation/shortcut_take.h"
#include "services/dictation/start_take.h"
#include "services/dictation/startup_presses.h"
#include "services/dictation/stop_take.h"
#include "services/dictation/stored_switches.h"
#include "services/dictation/take_failures.h"
#include "services/dictation/take_presses.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/engine/cancel_state.h"
#include "services/engine_init/engine_init.h"
#include "services/engine_init/engine_init_state.h"
#include "services/engine_init/engine_reload.h"
#include "services/engine_init/engine_start_options.h"
#include "services/models/sha256_file.h"
#include "services/paste/paste_state.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/storage/open_database.h"
#include "services/tray/tray_menu.h"
#include "services/whisper/whisper_engine.h"
#include "support/command_harness.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/platform/memory_audio_input.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_desktop_services.h"
#include "support/platform/memory_global_shortcuts.h"
#include "support/platform/memory_notifications.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_text_input.h"
#include "support/platform/memory_tray.h"
#include "support/sanitizer_slowdown.h"
#include "support/temp_folder.h"
#include "tools/speech_samples.h"
#include "util/edition.h"

namespace ferrowhistle::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ferrowhistle::testing::LogCapture;

// What the early take's presses answer.
const PressOutcome kStarted{platform::Outcome::RecordingStarted, {}};
const PressOutcome kStopped{platform::Outcome::RecordingStopped, {}};

constexpr std::uint32_t kRate = 16000;
constexpr std::string_view kWaiting = "The take waits for the speech engine to be ready";
constexpr std::string_view kKeptSentence = " Your recording was kept as \"Ferrowhistle recording ";
// A guard against a hang, not a limit: the take is recognised and cleaned up after its stop, which
// an instrumented build on a busy machine has been seen to take over a minute for.
constexpr auto kTakeFinishes = std::chrono::seconds(60) * test::kSanitizerSlowdown;

// A microphone offering 16 kHz only, so that the take holds the samples the test plays.
platform::MemoryAudioDeviceScript microphone_named(std::string name) {
  platform::MemoryAudioDeviceScript script;
  script.name = std::move(name);
  script.input_configs =
      std::vector<platform::SupportedInputConfigRange>{{1, kRate, kRate, platform::SampleFormat::F32}};
  script.default_config = platform::InputConfig{kRate, 1, platform::SampleFormat::F32};
  return script;
}

class EarlyTakeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    speech_ = new std::vector<float>(test::speech_or_synthetic("The adjuster inspected the roof on Tuesday.", 3.0));
  }
  static void TearDownTestSuite() { delete speech_; }

  EarlyTakeTest() {
    ::setenv("HOME", temp_.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", temp_.path().c_str(), 1);
    // No GPU here; the CPU path is the one that can run on every machine.
    ::setenv(whisper::kDisableGpuVariable, "1", 1);
    areas_.paste().auto_paste_enabled.store(false);
    default_microphone_ = host_.add_device(microphone_named("Built-in Microphone"));
    host_.set_default(default_microphone_);
    host_.add_device(microphone_named("USB Microphone"));
    apps_.launch({"Editor", 301});
    apps_.bring_to_front(301);
    fields_.set_field(301, "");
  }
  ~EarlyTakeTest() override {
    end_the_launch_load();
    harness_.runtime().stop();
    areas_.microphone().lock_capture()->reset();
    areas_.microphone().take_kept_for_after_take().reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv(whisper::kDisableGpuVariable);
  }
  void SetUp() override {
    ASSERT_TRUE(areas_.library().ensure(app_data()));
    // Seeded as the preload at launch does: its first seeding takes over half a minute under a
    // sanitizer on a busy machine, and no wait of the take below is meant to hold it.
    ASSERT_TRUE(dictionary::ensure_edition_dictionary(state_.db, std::nullopt, "test set-up"));
  }

  // A test that failed half way may leave a take waiting for the launch's engine load, which then
  // never comes: the load ends with no engine, so that the take's wait ends at its next look and
  // its threads finish before the runtime stops and the log capture goes.
  void end_the_launch_load() { areas_.engine_start_state().early_load.finish({}, nullptr); }

  static fs::path app_data() { return platform::paths::app_data_folder().value_or(fs::path()); }

  // The engine start as the program runs it, with the tiny model's digest and size in the catalog
  // under every name the engine looks for.
  engine_init::EngineStart engine_start() {
    engine_init::EngineStartOptions options;
    options.resource_folder = [this]() -> std::expected<fs::path, std::string> { return temp_.path() / "resources"; };
    models::DownloadSettings settings;
    const auto digest = models::sha256_file(FW_TINY_MODEL_PATH);
    for (std::string_view name : engine_init::kCachedModelCandidates) {
      settings.sources.sha256[std::string(name)] = digest.value_or("");
      settings.sources.bytes[std::string(name)] = fs::file_size(FW_TINY_MODEL_PATH);
    }
    options.download_settings = std::move(settings);
    options.engine_on_gpu = [] { return false; };
    return engine_init::EngineStart(state_.engine, state_.db, areas_.engine_start_state(), areas_.engine_life(),
                                    areas_.takes(), areas_.microphone(), areas_.dictation().recording.capture_target(),
                                    harness_.shell(), harness_.runtime(), host_, areas_.audit(), std::move(options));
  }
  static void place_model() {
    const fs::path models = app_data() / "models";
    fs::create_directories(models);
    fs::copy_file(FW_TINY_MODEL_PATH, models / engine_init::kQuantizedModelFile);
  }
  // What the program does once its window is up, then what the pages do once they are loaded.
  std::expected<void, std::string> start_the_engine() {
    auto start = engine_start();
    start.load_early();
    return start.initialize({std::nullopt, std::nullopt, std::string("USB Microphone")});
  }

  // Plays the speech (from `from` to `to` of it) into the take, as the default microphone's thread
  // would.
  void speak(std::size_t from = 0, std::size_t to = std::numeric_limits<std::size_t>::max()) {
    auto stream = default_microphone_->streams().back();
    // The take counts as recording a moment before its stream plays; a device delivers only then.
    ASSERT_TRUE(stream->wait_until([](const platform::MemoryStreamSnapshot& now) { return now.running; }, 10s))
        << log_.text();
    to = std::min(to, speech_->size());
    for (std::size_t at = from; at < to; at += 1600) {
      const std::size_t n = std::min<std::size_t>(1600, to - at);
      ASSERT_TRUE(stream->deliver(std::span<const float>(speech_->data() + at, n))) << log_.text();
    }
  }

  bool pill_was_told(std::string_view script) {
    const auto scripts = harness_.shell().scripts(platform::kOverlayWindow);
    return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
  }
  std::vector<nlohmann::ordered_json> events_named(std::string_view name) {
    std::vector<nlohmann::ordered_json> found;
    for (auto& event : harness_.shell().events()) {
      if (event.name == name) found.push_back(event.payload);
    }
    return found;
  }
  std::size_t kept_files() {
    std::size_t n = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(app_data() / "Recordings not transcribed", ignored)) {
      n += entry.path().extension() == ".wav";
    }
    return n;
  }
  std::int64_t saved_takes() {
    auto db = state_.db->lock();
    return database::query_int64(**db, "SELECT COUNT(*) FROM transcriptions").value_or(-1);
  }

  static inline std::vector<float>* speech_ = nullptr;

  // Outlives the harness: the take's threads log until the runtime has stopped.
  LogCapture log_;
  test::TempFolder temp_;
  // The desktop's pieces are made after the harness (the keyboard reads its clock): the harness's
  // desktop only holds on to them until the test uses it.
  ferrowhistle::testing::CommandHarness harness_{[](CommandRegistry& registry) { registry = build_command_registry(); },
                                                 {.shortcuts = &shortcuts_,
                                                  .apps = &apps_,
                                                  .accessibility = &accessibility_,
                                                  .audio = &host_,
                                                  .clipboard = &clipboard_,
                                                  .keys = &keys_,
                                                  .input_events = &input_,
                                                  .fields = &fields_}};
  AppState& state_ = harness_.state();
  commands::Areas& areas_ = harness_.areas();
  platform::MemoryAudioHost host_;
  platform::MemoryClipboard clipboard_;
  platform::MemoryAccessibility accessibility_;
  platform::MemoryDesktopApps apps_;
  platform::MemoryFields fields_;
  platform::MemoryInputEvents input_;
  platform::MemoryKeyboard keys_{harness_.runtime().clock(), apps_, clipboard_, fields_, input_};
  platform::MemoryGlobalShortcuts shortcuts_;
  std::shared_ptr<platform::MemoryAudioDevice> default_microphone_;
};

// Pressed while the program itself still starts and before the engine is loaded, through either
// route (the shortcut key, the command line), the stop through the other: the first press records
// at once on the default microphone through the presses the start holds, the take path takes the
// take over once it is ready and the pill says the engine is getting ready until it is; each press
// counts once and the command line's is told once; the microphone the pages' engine start opened
// meanwhile takes over once the take let the default one go.
enum class Route { Key, CommandLine };

class EarlyTakeRouteOfPressTest : public EarlyTakeTest, public ::testing::WithParamInterface<Route> {
 protected:
  // Presses through `route`, as the program's key and socket reach the presses held at start.
  void press_through(Route route) {
    if (route == Route::Key) {
      shortcuts_.press(*shortcuts::parse_shortcut(kDefaultRecordingShortcut), platform::KeyState::Pressed);
      return;
    }
    presses_->press(PressReply{.still_wanted = [] { return true; },
                               .tell = [this](const PressOutcome& outcome) { told_.lock()->push_back(outcome); }});
  }

  std::shared_ptr<dictation::StartupPresses> presses_ = std::make_shared<dictation::StartupPresses>(
      areas_.dictation().recording.capture_target(), [this](auto) { return &host_; });
  Guarded<std::vector<PressOutcome>> told_;
};

TEST_P(EarlyTakeRouteOfPressTest, AShortcutTakePressedAtLaunchRecordsAtOnceAndIsRecognised) {
  const Route first = GetParam();
  const Route second = first == Route::Key ? Route::CommandLine : Route::Key;
  place_model();
  RecordingShortcut& shortcut = areas_.recording_shortcut();
  areas_.take_presses().front_with(presses_);
  ASSERT_TRUE(shortcut.register_shortcut(*shortcuts::parse_shortcut(kDefaultRecordingShortcut)));
  areas_.engine_start_state().early_load.expect();
  press_through(first);
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return areas_.dictation().recording.is_recording->get(); }))
      << log_.text();
  const std::size_t half = speech_->size() / 2;
  speak(0, half);
  EXPECT_FALSE(pill_was_told("setEngineWaiting(true)")) << "the take path is not ready yet";

  presses_->take_path_ready(areas_.take_presses(), areas_.microphone());
  // The pill is told last, once the take records on its microphone.
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return pill_was_told("setEngineWaiting(true)"); }))
      << log_.text();
  EXPECT_TRUE(areas_.dictation().recording.is_recording->get());
  EXPECT_EQ(areas_.microphone().input_status().active_device, "Built-in Microphone");
  EXPECT_FALSE(pill_was_told("setEngineWaiting(false)"));

  ASSERT_TRUE(start_the_engine());
  EXPECT_TRUE(pill_was_told("setEngineWaiting(false)"));
  EXPECT_EQ(areas_.microphone().input_status().active_device, "Built-in Microphone") << "the take keeps its device";
  speak(half);
  press_through(second);
  const auto finished_take = [&] { return events_named(dictation::kShortcutTakeFinishedEvent.name); };
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return !finished_take().empty(); }, kTakeFinishes))
      << log_.text();
  const auto finished = finished_take();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_TRUE(finished[0]["error"].is_null()) << finished[0].dump();
  EXPECT_EQ(saved_takes(), 1);
  {
    auto db = state_.db->lock();
    const auto recorded_ms =
        database::query_int64(**db, "SELECT CAST(ROUND(audio_length_secs * 1000) AS INTEGER) FROM transcriptions");
    ASSERT_TRUE(recorded_ms);
    EXPECT_NEAR(static_cast<double>(*recorded_ms), static_cast<double>(speech_->size() * 1000 / kRate), 20.0);
  }
  EXPECT_EQ(kept_files(), 0u);
  const PressOutcome told_of_command_line{
      first == Route::CommandLine ? platform::Outcome::RecordingStarted : platform::Outcome::RecordingStopped, {}};
  EXPECT_EQ(told_.get(), std::vector<PressOutcome>{told_of_command_line});
  EXPECT_EQ(default_microphone_->streams().size(), 1u) << "the take's microphone was opened once";
  EXPECT_EQ(areas_.microphone().input_status().active_device, "USB Microphone");
}

INSTANTIATE_TEST_SUITE_P(FirstPress, EarlyTakeRouteOfPressTest, ::testing::Values(Route::Key, Route::CommandLine),
                         [](const auto& info) { return info.param == Route::Key ? "Key" : "CommandLine"; });

// A window take stopped while an engine is still on its way waits for it: recognised once the
// engine start is done; kept, with the sentence saying where, when the start fails. A cancel ends
// the wait at once and drops the take, as a cancel does, also when the waiting stop sees it before
// the cancel has emptied the take. With no engine on its way any more the next take does not start,
// as before.
enum class EngineEnding { Starts, StartFails, Cancelled, CancelSeenBeforeTheTakeIsEmptied };

class EarlyTakeStopTest : public EarlyTakeTest, public ::testing::WithParamInterface<EngineEnding> {
 protected:
  // The stop's wait ends before its call is waited for.
  ~EarlyTakeStopTest() override { end_the_launch_load(); }

  std::future<CommandAnswer> stopped_;
};

TEST_P(EarlyTakeStopTest, AStopBeforeTheEngineIsReadyWaitsForItsStart) {
  if (GetParam() == EngineEnding::Starts) place_model();
  areas_.engine_start_state().early_load.expect();
  ASSERT_EQ(harness_.ok("start_recording"), "null");
  speak();
  stopped_ = std::async(std::launch::async, [&] { return harness_.call("stop_recording_and_transcribe"); });
  ASSERT_TRUE(log_.wait_for(spdlog::level::info, std::string(kWaiting), 1, 10s)) << log_.text();
  EXPECT_EQ(stopped_.wait_for(0s), std::future_status::timeout);
  const auto progress = events_named("transcription-progress");
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const auto& payload) {
    return payload["partial_text"] == "Loading local speech engine...";
  }));
  switch (GetParam()) {
    case EngineEnding::Starts:
      EXPECT_TRUE(start_the_engine());
      break;
    case EngineEnding::StartFails:
      // No model anywhere and nothing to download it from.
      EXPECT_FALSE(start_the_engine());
      break;
    case EngineEnding::Cancelled:
      ASSERT_EQ(harness_.ok("cancel_transcription"), "null");
      break;
    case EngineEnding::CancelSeenBeforeTheTakeIsEmptied:
      areas_.dictation().cancels.cancel_transcription();
      break;
  }
  const CommandAnswer answer = stopped_.get();
  if (GetParam() == EngineEnding::Starts) {
    ASSERT_TRUE(answer.ok) << answer.body;
    EXPECT_NEAR(nlohmann::json::parse(answer.body)["audio_length_secs"].get<double>(),
                static_cast<double>(speech_->size()) / kRate, 0.5);
    EXPECT_EQ(saved_takes(), 1);
    EXPECT_EQ(kept_files(), 0u);
    return;
  }
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(saved_takes(), 0);
  if (GetParam() == EngineEnding::Cancelled || GetParam() == EngineEnding::CancelSeenBeforeTheTakeIsEmptied) {
    EXPECT_EQ(answer.body, dictation::kNotReadyHeadline);
    EXPECT_EQ(kept_files(), 0u);
    engine_start().load_early();
  } else {
    EXPECT_TRUE(answer.body.starts_with(std::string(dictation::kNotReadyHeadline) + std::string(kKeptSentence)))
        << answer.body;
    EXPECT_EQ(kept_files(), 1u);
  }
  EXPECT_EQ(harness_.failed("start_recording"), dictation::kEngineNotReadyText);
  EXPECT_FALSE(areas_.dictation().recording.is_recording->get());
}

INSTANTIATE_TEST_SUITE_P(Endings, EarlyTakeStopTest,
                         ::testing::Values(EngineEnding::Starts, EngineEnding::StartFails, EngineEnding::Cancelled,
                                           EngineEnding::CancelSeenBeforeTheTakeIsEmptied),
                         [](const auto& info) {
                           switch (info.param) {
                             case EngineEnding::Starts:
                               return "EngineStarts";
                             case EngineEnding::StartFails:
                               return "EngineStartFails";
                             case EngineEnding::CancelSeenBeforeTheTakeIsEmptied:
                               return "CancelSeenBeforeTheTakeIsEmptied";
                             case EngineEnding::Cancelled:
                               break;
                           }
                           return "Cancelled";
                         });

// Presses from the command line while the program starts, before its take path exists: the start
// records at once on the default microphone through the early take. A stop before the take path is
// ready ends the take there, with all the speech between the presses and nothing after; otherwise
// the take path records on and the next press stops it. Either way the one take is recognised and
// saved with every sample spoken while it recorded, and the take's microphone was opened once.
enum class StopPressed { BeforeTheTakePath, AfterIt };

class EarlyPressTest : public EarlyTakeTest, public ::testing::WithParamInterface<StopPressed> {};

TEST_P(EarlyPressTest, TheTakeSpansThePresses) {
  place_model();
  dictation::TakePresses& shortcut = areas_.take_presses();
  areas_.engine_start_state().early_load.expect();
  dictation::EarlyTake early(areas_.dictation().recording.capture_target(), [this](auto) { return &host_; });
  ASSERT_EQ(early.press(), kStarted) << log_.text();
  const std::size_t half = speech_->size() / 2;
  speak(0, half);

  const bool stopped_early = GetParam() == StopPressed::BeforeTheTakePath;
  if (stopped_early) {
    speak(half);
    ASSERT_EQ(early.press(), kStopped);
    // The microphone closes once the stop's tail has passed; heard after that, nothing is the
    // take's (its length below is the speech's).
    EXPECT_TRUE(default_microphone_->streams().back()->wait_until(
        [](const platform::MemoryStreamSnapshot& stream) { return !stream.running; }, 10s));
    const std::vector<float> after_the_tail(kRate, 0.5f);
    (void)default_microphone_->streams().back()->deliver(std::span<const float>(after_the_tail));
    EXPECT_EQ(early.press(), (PressOutcome{platform::Outcome::NotDone, std::string(dictation::kStillProcessingText)}));
  }
  const auto handed = early.hand_over_to(areas_.microphone());
  EXPECT_EQ(handed, stopped_early ? dictation::EarlyTake::Handed::Stopped : dictation::EarlyTake::Handed::Recording);
  shortcut.adopt(handed);
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return pill_was_told("setEngineWaiting(true)"); }))
      << log_.text();
  if (!stopped_early) {
    EXPECT_TRUE(areas_.dictation().recording.is_recording->get());
    speak(half);
  }
  ASSERT_TRUE(start_the_engine());
  if (!stopped_early) shortcut.press();

  const auto finished_take = [&] { return events_named(dictation::kShortcutTakeFinishedEvent.name); };
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return !finished_take().empty(); }, kTakeFinishes))
      << log_.text();
  EXPECT_TRUE(finished_take()[0]["error"].is_null()) << finished_take()[0].dump();
  EXPECT_EQ(saved_takes(), 1);
  auto db = state_.db->lock();
  const auto recorded_ms =
      database::query_int64(**db, "SELECT CAST(ROUND(audio_length_secs * 1000) AS INTEGER) FROM transcriptions");
  ASSERT_TRUE(recorded_ms);
  EXPECT_NEAR(static_cast<double>(*recorded_ms), static_cast<double>(speech_->size() * 1000 / kRate), 20.0);
  EXPECT_EQ(default_microphone_->streams().size(), 1u) << "the take's microphone was opened once";
}

INSTANTIATE_TEST_SUITE_P(Stops, EarlyPressTest, ::testing::Values(StopPressed::BeforeTheTakePath, StopPressed::AfterIt),
                         [](const auto& info) {
                           return info.param == StopPressed::BeforeTheTakePath ? "BeforeTheTakePath" : "AfterIt";
                         });

// A take pressed while the program starts, in a session whose keys reach no other program, with the
// user's Auto-paste choice kept in the library from the last run: the program reads that choice
// when the library opens, before any page, and the take that recorded is never dropped for where its
// text was to go. It is saved whole and its text waits on the clipboard; with Auto-paste on, the
// outcome says that the paste failed and where the text is.
class EarlyTakeRouteTest : public EarlyTakeTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    const bool auto_paste = GetParam();
    // As the last run left it, while this run still holds the default.
    areas_.paste().auto_paste_enabled.store(!auto_paste);
    fs::create_directories(app_data());
    {
      auto db = storage::open_database(app_data() / storage::kDatabaseFileName);
      ASSERT_TRUE(db) << db.error().display();
      ASSERT_TRUE(database::set_meta_value(**db, dictation::kAutoPasteKey, auto_paste ? "true" : "false"));
    }
    EarlyTakeTest::SetUp();
  }
};

TEST_P(EarlyTakeRouteTest, ATakeThatRecordedIsKeptWithoutATypingRoute) {
  const bool auto_paste = GetParam();
  EXPECT_EQ(areas_.paste().auto_paste_enabled.load(), auto_paste) << "read when the library opened";
  accessibility_.trusted = false;
  place_model();
  dictation::TakePresses& shortcut = areas_.take_presses();
  areas_.engine_start_state().early_load.expect();
  dictation::EarlyTake early(areas_.dictation().recording.capture_target(), [this](auto) { return &host_; });
  ASSERT_EQ(early.press(), kStarted) << log_.text();
  const std::size_t half = speech_->size() / 2;
  speak(0, half);
  ASSERT_EQ(early.hand_over_to(areas_.microphone()), dictation::EarlyTake::Handed::Recording);
  shortcut.adopt(dictation::EarlyTake::Handed::Recording);
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return pill_was_told("setEngineWaiting(true)"); }))
      << log_.text();
  EXPECT_TRUE(areas_.dictation().recording.is_recording->get()) << "the take records on";
  speak(half);
  ASSERT_TRUE(start_the_engine());
  shortcut.press();

  const auto finished_take = [&] { return events_named(dictation::kShortcutTakeFinishedEvent.name); };
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return !finished_take().empty(); }, kTakeFinishes))
      << log_.text();
  const auto outcome = finished_take()[0];
  EXPECT_EQ(saved_takes(), 1);
  {
    auto db = state_.db->lock();
    const auto recorded_ms =
        database::query_int64(**db, "SELECT CAST(ROUND(audio_length_secs * 1000) AS INTEGER) FROM transcriptions");
    ASSERT_TRUE(recorded_ms);
    EXPECT_NEAR(static_cast<double>(*recorded_ms), static_cast<double>(speech_->size() * 1000 / kRate), 20.0);
  }
  const std::string text = outcome["text"].get<std::string>();
  EXPECT_FALSE(text.empty()) << outcome.dump();
  EXPECT_EQ(clipboard_.text(), text);
  EXPECT_FALSE(outcome["pasted"].get<bool>());
  EXPECT_TRUE(outcome["copied"].get<bool>()) << outcome.dump();
  if (auto_paste) {
    EXPECT_TRUE(outcome["error"].get<std::string>().ends_with(
        "The whole text is on your clipboard: click where you want it and press Ctrl+V."))
        << outcome.dump();
  } else {
    EXPECT_TRUE(outcome["error"].is_null()) << outcome.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(AutoPaste, EarlyTakeRouteTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// A stop while the program starts keeps the stop's tail, as a stop once it runs does: answered at
// its press, it leaves the microphone on for the take's last words, tells a press meanwhile that the
// take is being finished, and then closes the microphone; nothing heard after the tail is the take's.
TEST_F(EarlyTakeTest, AStopKeepsTheTakesLastWordsForTheStopsTail) {
  // A tail the test speaks within however busy the machine.
  const auto tail = 3s * test::kSanitizerSlowdown;
  const audio::CaptureTarget take = areas_.dictation().recording.capture_target();
  dictation::EarlyTake early(
      take, [this](auto) { return &host_; }, tail);
  ASSERT_EQ(early.press(), kStarted) << log_.text();
  speak(0, kRate);
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_EQ(early.press(), kStopped);
  auto stream = default_microphone_->streams().back();
  const std::vector<float> last_words(kRate / 2, 0.25f);
  EXPECT_TRUE(stream->deliver(std::span<const float>(last_words))) << "the microphone closed at the stop's press";
  EXPECT_EQ(early.press(), (PressOutcome{platform::Outcome::NotDone, std::string(dictation::kStillProcessingText)}));
  ASSERT_TRUE(stream->wait_until([](const platform::MemoryStreamSnapshot& now) { return !now.running; }, 2 * tail));
  EXPECT_GE(std::chrono::steady_clock::now() - stopped, tail);
  (void)stream->deliver(std::span<const float>(last_words));
  EXPECT_EQ(take.audio_buffer->lock()->size(), kRate + last_words.size());
  EXPECT_EQ(early.hand_over_to(areas_.microphone()), dictation::EarlyTake::Handed::Stopped);
}

// A stop right after the start, before the microphone sent any sound, while the program starts and
// once it runs: whoever pressed is told that nothing was recorded, and the log says why.
TEST_F(EarlyTakeTest, AStopBeforeAnySoundSaysNothingWasRecorded) {
  {
    dictation::EarlyTake early(areas_.dictation().recording.capture_target(), [this](auto) { return &host_; });
    ASSERT_EQ(early.press(), kStarted) << log_.text();
    EXPECT_EQ(early.press(), (PressOutcome{platform::Outcome::NotDone, std::string(dictation::kNothingRecordedText)}));
    EXPECT_EQ(log_.count_containing("before it sent any sound: nothing was recorded"), 1u) << log_.text();
  }

  dictation::TakePresses& shortcut = areas_.take_presses();
  areas_.engine_start_state().early_load.expect();
  const auto press = [&shortcut] {
    auto told = std::make_shared<std::promise<PressOutcome>>();
    auto outcome = told->get_future();
    shortcut.press(PressReply{.still_wanted = [] { return true; },
                              .tell = [told](const PressOutcome& said) { told->set_value(said); }});
    return outcome.get();
  };
  ASSERT_EQ(press(), (PressOutcome{platform::Outcome::RecordingStarted, ""})) << log_.text();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      ferrowhistle::testing::eventually([&] { return std::chrono::steady_clock::now() - started > kToggleDebounce; }));
  EXPECT_EQ(press(), (PressOutcome{platform::Outcome::NotDone, std::string(dictation::kNothingRecordedText)}));
  EXPECT_EQ(log_.count_containing("The take was stopped before the microphone (Built-in Microphone) sent any sound"),
            1u)
      << log_.text();
}

// Without a model on disk the load at launch finds none and no engine is on its way: the tray's
// state line stops saying "Ready" once the load has ended, and its Start Recording is told the
// sentence the command line prints.
TEST_F(EarlyTakeTest, WithoutAModelTheTrayDoesNotSayReady) {
  const auto icon = std::make_shared<platform::MemoryTrayIcon>();
  areas_.tray().set_icon(icon);
  areas_.engine_start_state().early_load.expect();
  ASSERT_TRUE(areas_.tray().rebuild_tray_menu());
  EXPECT_EQ(icon->last_text("status"), "Ready") << "the load at launch is on its way";

  areas_.engine_starter().load_early();
  EXPECT_EQ(icon->last_text("status"), tray::kEngineNotReadyStatus) << log_.text();
  EXPECT_EQ(icon->last_text("toggle"), "Start Recording");

  harness_.shell().clear_records();
  areas_.take_presses().press();
  const auto refused = [&] { return events_named(kGlobalRecordingErrorEvent.name); };
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return !refused().empty(); })) << log_.text();
  EXPECT_EQ(refused()[0].get<std::string>(), dictation::kEngineNotReadyText);
  EXPECT_FALSE(areas_.dictation().recording.is_recording->get());
}

// A loaded model with no microphone connected: a press would not record, so the tray's state line
// does not say "Ready" but why; once a microphone is connected and chosen it says "Ready" again.
TEST_F(EarlyTakeTest, WithAModelButNoMicrophoneTheTrayDoesNotSayReady) {
  const auto icon = std::make_shared<platform::MemoryTrayIcon>();
  areas_.tray().set_icon(icon);
  place_model();
  auto microphones = host_.input_devices();
  ASSERT_TRUE(microphones);
  const auto unplugged = [&](std::optional<std::string> error) {
    for (const auto& device : *microphones) {
      std::static_pointer_cast<platform::MemoryAudioDevice>(device)->update_script(
          [&](platform::MemoryAudioDeviceScript& script) { script.build_error = error; });
    }
  };
  unplugged("No such device");

  const auto started = start_the_engine();
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("Failed to initialize audio: ")) << started.error();
  // What the program does once a start has ended.
  ASSERT_TRUE(areas_.tray().rebuild_tray_menu());
  EXPECT_EQ(icon->last_text("status"), tray::kNoMicrophoneStatus) << log_.text();

  unplugged(std::nullopt);
  harness_.ok("set_audio_device", {{"deviceName", "USB Microphone"}});
  EXPECT_EQ(icon->last_text("status"), "Ready") << log_.text();
}

}  // namespace
}  // namespace ferrowhistle::commands
