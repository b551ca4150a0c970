// Starting a take as the page and the recording shortcut do it: a real database, a scripted
// microphone behind the real capture thread, and a hand-driven clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iterator>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/registry.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "platform/pending_audio_host.h"
#include "services/app_state/app_state.h"
#include "services/audio/audio_capture.h"
#include "services/audio/input_devices.h"
#include "services/audio/microphone.h"
#include "services/cleanup/cleanup_settings.h"
#include "services/database/meta.h"
#include "services/dictation/auto_paste.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/legal_citations_setting.h"
#include "services/dictation/start_take.h"
#include "services/dictation/stored_switches.h"
#include "services/dictation/take_capture.h"
#include "services/dictation/take_presses.h"
#include "services/engine/cancel_state.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/paste/paste_state.h"
#include "services/shortcuts/kept_shortcut.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/shortcuts/shortcut.h"
#include "services/storage/open_database.h"
#include "services/tray/tray_menu.h"
#include "support/declared_answers.h"
#include "support/eventually.h"
#include "support/idle_recording_actions.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/platform/memory_audio_input.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_desktop_services.h"
#include "support/platform/memory_global_shortcuts.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_text_input.h"
#include "support/platform/memory_tray.h"
#include "support/press_now.h"
#include "support/stub_speech_engine.h"
#include "support/temp_folder.h"

namespace ferrowhistle::commands {
namespace {

using namespace std::chrono_literals;
using ferrowhistle::testing::LogCapture;
using ferrowhistle::testing::ManualClock;

constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::string_view kStillProcessing = "Still finishing the last dictation. Try again in a moment.";
constexpr std::string_view kAccessibility =
    "Voice typing into other apps needs an X11 session that lets programs press keys, which this session does not "
    "have.";
constexpr std::string_view kMicrophone =
    "The microphone could not start. Check that it is connected, or choose another microphone in Settings.";
constexpr std::string_view kEngineNotReady =
    "The speech engine is not ready. Open Ferrowhistle to see why, then try again.";

class DictationCommandsTest : public ::testing::Test {
 protected:
  DictationCommandsTest() { *state_->engine->lock() = std::make_shared<ferrowhistle::testing::StubSpeechEngine>(); }
  void SetUp() override {
    ASSERT_TRUE(areas_.library().ensure(temp_.path()));
    microphone_ = open_microphone({});
  }
  ~DictationCommandsTest() override {
    runtime_.stop();
    *areas_.microphone().lock_capture() = std::nullopt;
  }

  std::shared_ptr<platform::MemoryAudioDevice> open_microphone(platform::MemoryAudioDeviceScript script) {
    auto device = host_.add_device(std::move(script));
    auto capture = audio::launch_capture_thread(
        audio::CaptureOpening{device, {48000, 1}, platform::SampleFormat::F32, "Memory Microphone", {}},
        areas_.dictation().recording.capture_target());
    EXPECT_TRUE(capture.has_value());
    if (capture) *areas_.microphone().lock_capture() = std::move(*capture);
    return device;
  }

  // "ok" or the error text of one call through the dispatcher.
  std::string start(nlohmann::json args = nlohmann::json::object()) {
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    const bool handled = dispatcher_.dispatch(
        CommandCall{"start_recording", CallPayload(std::move(args)),
                    ferrowhistle::testing::checking_declared_answer(
                        "start_recording", [answered](CommandAnswer a) { answered->set_value(a); })});
    EXPECT_TRUE(handled);
    const CommandAnswer answer = future.get();
    if (answer.ok) {
      EXPECT_EQ(answer.body, "null");
    }
    return answer.ok ? "ok" : answer.body;
  }
  std::string start_system_take() { return start({{"systemRecording", true}}); }

  bool stream_running() { return microphone_->streams().at(0)->snapshot().running; }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& event : shell_.events()) names.push_back(event.name);
    return names;
  }

  test::TempFolder temp_;
  std::unique_ptr<AppState> state_ = AppState::create();
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kNow);
  TaskRuntime runtime_{2, 1, clock_};
  platform::MemoryShell shell_;
  platform::MemoryAccessibility accessibility_;
  platform::MemoryDesktopApps apps_;
  platform::MemoryClipboard clipboard_;
  platform::MemoryFields fields_;
  platform::MemoryInputEvents input_;
  platform::MemoryKeyboard keys_{*clock_, apps_, clipboard_, fields_, input_};
  platform::MemoryAudioHost host_;
  platform::MemoryGlobalShortcuts shortcuts_;
  platform::Desktop desktop_{shell_, {.shortcuts = &shortcuts_, .accessibility = &accessibility_, .keys = &keys_}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  Dispatcher dispatcher_{CommandContext{*state_, areas_, runtime_}, build_command_registry()};
  std::shared_ptr<platform::MemoryAudioDevice> microphone_;
};

TEST_F(DictationCommandsTest, AStartSwitchesTheMicrophoneOnAndResetsTheTake) {
  LogCapture log;
  areas_.dictation().recording.audio_buffer->set(std::vector<float>(5000, 0.9f));
  areas_.dictation().recording.stop_requested->store(true);
  areas_.dictation().recording.system_recording->store(true);
  const std::uint64_t sequence = areas_.takes().sequence.load();

  ASSERT_EQ(start(), "ok");
  EXPECT_TRUE(areas_.dictation().recording.is_recording->get());
  EXPECT_TRUE(stream_running());
  EXPECT_EQ(areas_.takes().sequence.load(), sequence + 1);
  EXPECT_TRUE(areas_.dictation().recording.audio_buffer->get().empty());
  EXPECT_FALSE(areas_.dictation().recording.stop_requested->load());
  EXPECT_FALSE(areas_.dictation().recording.system_recording->load());
  EXPECT_EQ(areas_.engine_life().last_activity.load(), static_cast<std::uint64_t>(kNow));
  EXPECT_TRUE(log.contains(spdlog::level::info, "Starting audio recording... system_recording=false"));
  EXPECT_TRUE(log.contains(spdlog::level::info,
                           "Take started: windows it completes are recognised while it records, the rest on stop"));

  // The microphone's samples reach the take, and the pages see their level every 100 ms.
  const std::vector<float> samples(2000, -0.5f);
  ASSERT_TRUE(microphone_->streams().at(0)->deliver(std::span<const float>(samples)));
  clock_->advance(100ms);
  ASSERT_EQ(event_names(), std::vector<std::string>{"audio-level"});
  EXPECT_EQ(shell_.events()[0].payload.get<float>(), 0.5f);

  dictation::release_microphone(areas_.dictation().recording, areas_.microphone());
  EXPECT_TRUE(microphone_->streams().at(0)->wait_until([](const auto& s) { return !s.running; }, 5s));
  clock_->advance(1s);
  EXPECT_EQ(event_names().size(), 1u) << "the level task ends with the take";
}

TEST_F(DictationCommandsTest, RefusalsInTheirOrder) {
  struct Case {
    std::string label;
    std::function<void()> arrange;
    nlohmann::json args;
    std::string answer;
    bool microphone_asked;    // the take number advanced and the microphone was asked to start
    std::string logged = {};  // the failure's own text, at error level
  };
  const std::vector<Case> cases{
      {"a stopped take is still processing", [this] { areas_.takes().processing.store(true); },
       nlohmann::json::object(), std::string(kStillProcessing), false},
      {"the engine was dropped and cannot be loaded again", [this] { *state_->engine->lock() = nullptr; },
       nlohmann::json::object(), std::string(kEngineNotReady), false,
       "start_recording: the speech engine could not be had: Engine not initialized (no reload config captured)"},
      {"the engine's model is gone",
       [this] {
         *state_->engine->lock() = nullptr;
         areas_.engine_life().engine_reload.set(
             engine_init::EngineReloadConfig{(temp_.path() / "gone.bin").string(), "general", "en"});
       },
       nlohmann::json::object(), std::string(kEngineNotReady), false,
       "start_recording: the speech engine could not be had: Engine reload failed: Failed to load model: Model file "
       "not found: " +
           (temp_.path() / "gone.bin").string()},
      {"no permission to type into other programs", [this] { accessibility_.trusted = false; },
       nlohmann::json{{"systemRecording", true}}, std::string(kAccessibility), false},
      // The permission is checked before "Already recording".
      {"no permission while a take records",
       [this] {
         accessibility_.trusted = false;
         areas_.dictation().recording.is_recording->set(true);
       },
       nlohmann::json{{"systemRecording", true}}, std::string(kAccessibility), false},
      {"already recording", [this] { areas_.dictation().recording.is_recording->set(true); }, nlohmann::json::object(),
       "Already recording", false},
      // The press opens one itself, and the desktop here has none.
      {"no microphone opened and none to open", [this] { *areas_.microphone().lock_capture() = std::nullopt; },
       nlohmann::json::object(), std::string(kMicrophone), true,
       "Microphone did not open for the take: No input device available"},
      {"the microphone does not start",
       [this] { microphone_->update_script([](auto& script) { script.play_error = "device unplugged"; }); },
       nlohmann::json::object(), std::string(kMicrophone), true,
       "Microphone did not start: Stream error: device unplugged"},
      {"an argument of the wrong type", [] {}, nlohmann::json{{"systemRecording", "yes"}},
       "invalid args `systemRecording` for command `start_recording`: type must be boolean, but is string", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    c.arrange();
    const bool recording_before = areas_.dictation().recording.is_recording->get();
    areas_.dictation().recording.audio_buffer->set(std::vector<float>(10, 0.1f));
    const std::uint64_t sequence = areas_.takes().sequence.load();

    EXPECT_EQ(start(c.args), c.answer);
    EXPECT_EQ(areas_.takes().sequence.load(), sequence + (c.microphone_asked ? 1 : 0));
    EXPECT_EQ(areas_.dictation().recording.audio_buffer->get().empty(), c.microphone_asked);
    EXPECT_EQ(areas_.dictation().recording.is_recording->get(), recording_before) << "a running take is untouched";
    EXPECT_FALSE(stream_running());
    EXPECT_TRUE(shell_.events().empty()) << "no level task";
    if (c.answer == kAccessibility) {
      // Logged in the words of what Linux lacks here, not another system's permission.
      EXPECT_TRUE(log.contains(spdlog::level::err,
                               "start_recording: a take from the shortcut could not type its text. Voice typing into "
                               "other apps needs an X11 session that lets programs press keys, which this session "
                               "does not have."))
          << log.text();
    }
    // The developer's detail goes to the log, not to the user.
    if (!c.logged.empty()) {
      EXPECT_TRUE(log.contains(spdlog::level::err, c.logged)) << log.text();
    }

    // Undo for the next case.
    areas_.takes().processing.store(false);
    accessibility_.trusted = true;
    areas_.dictation().recording.is_recording->set(false);
    *state_->engine->lock() = std::make_shared<ferrowhistle::testing::StubSpeechEngine>();
    if (!areas_.microphone().lock_capture()->has_value()) microphone_ = open_microphone({});
    microphone_->update_script([](auto& script) { script.play_error.reset(); });
  }
  ASSERT_EQ(start(), "ok") << "with every obstacle gone";
}

TEST_F(DictationCommandsTest, PermissionIsOnlyNeededToTypeIntoOtherPrograms) {
  accessibility_.trusted = false;
  EXPECT_EQ(start(), "ok") << "a window take";
  dictation::release_microphone(areas_.dictation().recording, areas_.microphone());
  areas_.paste().auto_paste_enabled.store(false);
  EXPECT_EQ(start_system_take(), "ok") << "a shortcut take without automatic paste";
}

// With automatic paste on, a shortcut take leaves the target untouched while it records: its text
// is pasted once it stops.
TEST_F(DictationCommandsTest, ShortcutTakeTypesNothingWhileRecording) {
  ASSERT_EQ(start_system_take(), "ok");
  EXPECT_TRUE(areas_.dictation().recording.system_recording->load());
  EXPECT_EQ(clock_->pending(), 1u) << "only the level task";
  clock_->advance(300ms);
  EXPECT_TRUE(keys_.pieces().empty());
}

TEST_F(DictationCommandsTest, TwoStartsAtOnceMakeExactlyOneTake) {
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    const std::uint64_t sequence = areas_.takes().sequence.load();
    std::promise<void> go;
    std::shared_future<void> ready = go.get_future().share();
    auto first = std::async(std::launch::async, [&] {
      ready.wait();
      return start();
    });
    auto second = std::async(std::launch::async, [&] {
      ready.wait();
      return start();
    });
    go.set_value();
    std::vector<std::string> answers{first.get(), second.get()};
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"Already recording", "ok"}));
    EXPECT_EQ(areas_.takes().sequence.load(), sequence + 1);
    dictation::release_microphone(areas_.dictation().recording, areas_.microphone());
  }
  EXPECT_EQ(microphone_->streams().at(0)->snapshot().play_calls, 25);
}

// The edition decides the healthcare switch of every take.
// The edition's dictionary is put in place (the first time here, which takes a while) once the
// microphone records, so that none of the speech after the press waits for it.
TEST_F(DictationCommandsTest, TheEditionSetsTheHealthcareSwitch) {
  LogCapture log;
  const auto engine = std::make_shared<ferrowhistle::testing::StubSpeechEngine>();
  *state_->engine->lock() = engine;
  const dictation::TakeStart healthcare(state_->engine, state_->db, areas_.takes(), areas_.paste(), areas_.dictation(),
                                        shell_, runtime_, accessibility_, host_, "com.ferrowhistle.healthcare");
  ASSERT_TRUE(healthcare.start({}));
  EXPECT_TRUE(engine->medical_fixes);
  const auto lines = log.lines();
  const auto at = [&lines](std::string_view text) {
    return std::ranges::find_if(lines,
                                [text](const auto& line) { return line.message.find(text) != std::string::npos; }) -
           lines.begin();
  };
  const auto recovered = at("healthcare dictionary seeded from embedded terms for the first time");
  ASSERT_LT(recovered, std::ssize(lines)) << log.text();
  EXPECT_LT(at("Audio stream started"), recovered) << log.text();
  dictation::release_microphone(areas_.dictation().recording, areas_.microphone());
  ASSERT_EQ(start(), "ok");
  EXPECT_FALSE(engine->medical_fixes) << "this build's own edition";
}

TEST_F(DictationCommandsTest, TheRecordingShortcutStartsARealTake) {
  platform::MemoryGlobalShortcuts shortcuts;
  platform::MemoryDesktopApps apps;
  RecordingActions actions = ferrowhistle::testing::idle_recording_actions();
  actions.start_recording = [this] {
    return dictation::TakeStart(state_->engine, state_->db, areas_.takes(), areas_.paste(), areas_.dictation(), shell_,
                                runtime_, accessibility_, host_)
        .start({.system_recording = true});
  };
  dictation::TakePresses shortcut(*areas_.dictation().recording.is_recording,
                                  *areas_.dictation().recording.stop_requested, areas_.takes(), areas_.paste().targets,
                                  shell_, apps, runtime_, std::move(actions));

  ferrowhistle::testing::press_now(shortcut);
  EXPECT_TRUE(stream_running());
  EXPECT_TRUE(areas_.dictation().recording.system_recording->load());
  clock_->advance(kToggleDebounce);
  ferrowhistle::testing::press_now(shortcut);
  EXPECT_TRUE(areas_.dictation().recording.stop_requested->load());
  std::vector<std::string> shortcut_events;
  std::ranges::copy_if(event_names(), std::back_inserter(shortcut_events),
                       [](const std::string& name) { return name != "audio-level"; });
  EXPECT_EQ(shortcut_events, (std::vector<std::string>{"global-recording-started", "global-toggle-recording"}));

  // A start the take refuses reaches the pages as the shortcut's error.
  dictation::release_microphone(areas_.dictation().recording, areas_.microphone());
  areas_.takes().processing.store(false);
  accessibility_.trusted = false;
  clock_->advance(kToggleDebounce);
  shell_.clear_records();
  ferrowhistle::testing::press_now(shortcut);
  ASSERT_EQ(shell_.events().size(), 1u);
  EXPECT_EQ(shell_.events()[0].name, "global-recording-error");
  EXPECT_EQ(shell_.events()[0].payload, kAccessibility);
}

// A press while the sound system does not answer is told the sound system's own sentence, whether
// the take finds no microphone opened or opens the default one itself.
TEST_F(DictationCommandsTest, APressWhileTheSoundSystemDoesNotAnswerHearsItsSentence) {
  std::promise<void> ended;
  const platform::PendingAudioHost silent(
      [answered =
           ended.get_future().share()]() -> std::expected<std::shared_ptr<platform::AudioInputHost>, std::string> {
        answered.wait();
        return std::unexpected(std::string("ended"));
      },
      0ms);
  constexpr std::string_view kSilent = "The sound system did not answer within 0 s.";
  *areas_.microphone().lock_capture() = std::nullopt;

  const dictation::TakeStart take(state_->engine, state_->db, areas_.takes(), areas_.paste(), areas_.dictation(),
                                  shell_, runtime_, accessibility_, silent);
  const auto started = take.start({});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(),
            "The sound system did not answer within 0 s, so the microphone could not start. Check that sound works on "
            "this computer, then press again.");
  EXPECT_FALSE(areas_.dictation().recording.is_recording->get());

  const auto opened = audio::open_input_device(silent, std::nullopt, areas_.dictation().recording.capture_target());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), audio::AudioFailure(audio::AudioError::SoundSystemUnavailable, std::string(kSilent)));
  ended.set_value();
}

// The value the library keeps under the key; none while it is closed.
std::optional<std::string> stored(AppState& state, std::string_view key) {
  auto db = state.db->lock();
  return *db ? database::get_meta_value(**db, key).value_or(std::nullopt) : std::nullopt;
}

// The payloads the pages were told with the event, in order.
std::vector<bool> told(platform::MemoryShell& shell, std::string_view event) {
  std::vector<bool> payloads;
  for (const auto& sent : shell.events()) {
    if (sent.name == event) payloads.push_back(sent.payload.get<bool>());
  }
  return payloads;
}

// This run ends: its library is closed.
void close_library(AppState& state) {
  state.db->lock()->reset();
  state.reader->lock()->reset();
}

// The program's next run over the same desktop and library folder.
struct NextRun {
  NextRun(platform::Desktop& desktop, TaskRuntime& runtime)
      : areas{*state, desktop, runtime}, dispatcher{CommandContext{*state, areas, runtime}, build_command_registry()} {}
  std::unique_ptr<AppState> state = AppState::create();
  commands::Areas areas;
  Dispatcher dispatcher;
};

// The settings a take and the shortcut decide on by themselves are the core's: a page's choice is
// kept in the library, and the next run reads it when the library opens, before any page has
// loaded. A choice made while the library is still closed (another program holds it) wins over
// what is stored, and is stored once the library opens.
TEST_F(DictationCommandsTest, TheSettingsATakeAndTheShortcutReadHoldFromTheNextStartBeforeAnyPage) {
  const auto call = [](Dispatcher& dispatcher, const std::string& command, nlohmann::json args) {
    auto future = ferrowhistle::testing::answer_of(dispatcher, command, std::move(args));
    EXPECT_EQ(future.get().body, "null");
  };
  const auto set = [&call](Dispatcher& dispatcher, const std::string& command, bool enabled) {
    call(dispatcher, command, {{"enabled", enabled}});
  };
  const auto chosen_chord = *shortcuts::parse_shortcut("Ctrl+Alt+D");
  set(dispatcher_, "set_auto_paste_enabled", false);
  set(dispatcher_, "set_legal_citations_enabled", false);
  call(dispatcher_, "change_global_shortcut", {{"shortcutStr", "Ctrl+Alt+D"}});
  EXPECT_EQ(stored(*state_, shortcuts::kKeptShortcutKey), "Ctrl+Alt+D");
  EXPECT_FALSE(areas_.paste().auto_paste_enabled.load()) << "in force at once";
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] {
    return stored(*state_, dictation::kAutoPasteKey) == "false" &&
           stored(*state_, dictation::kLegalCitationsKey) == "false";
  }));
  // This run ends; the next one starts with the default shortcut registered.
  close_library(*state_);
  shortcuts_.unregister_all();

  NextRun next(desktop_, runtime_);
  EXPECT_TRUE(next.areas.paste().auto_paste_enabled.load()) << "the default until the library opens";
  const auto default_chord = *shortcuts::parse_shortcut(kDefaultRecordingShortcut);
  ASSERT_TRUE(next.areas.recording_shortcut().register_shortcut(default_chord));
  set(next.dispatcher, "set_legal_citations_enabled", true);
  ASSERT_TRUE(next.areas.library().ensure(temp_.path()));
  EXPECT_EQ(next.areas.recording_shortcut().text(), "Ctrl+Alt+D");
  EXPECT_TRUE(shortcuts_.is_registered(chosen_chord));
  EXPECT_FALSE(shortcuts_.is_registered(default_chord));
  EXPECT_FALSE(next.areas.paste().auto_paste_enabled.load()) << "as stored";
  EXPECT_TRUE(next.areas.cleanup().legal_citations.load()) << "the choice made while the library was closed";
  EXPECT_EQ(stored(*next.state, dictation::kLegalCitationsKey), "true");

  // A shortcut chosen while the library is closed is not undone by the one kept before.
  close_library(*next.state);
  shortcuts_.unregister_all();
  NextRun third(desktop_, runtime_);
  ASSERT_TRUE(third.areas.recording_shortcut().register_shortcut(default_chord));
  call(third.dispatcher, "change_global_shortcut", {{"shortcutStr", "Ctrl+Alt+J"}});
  ASSERT_TRUE(third.areas.library().ensure(temp_.path()));
  EXPECT_EQ(third.areas.recording_shortcut().text(), "Ctrl+Alt+J");
  EXPECT_EQ(stored(*third.state, shortcuts::kKeptShortcutKey), "Ctrl+Alt+J");
  // Its writes are done before it goes.
  runtime_.stop();
}

// A page call's answer, or "error: " and its failure.
std::string answer_text(Dispatcher& dispatcher, const std::string& command,
                        nlohmann::json args = nlohmann::json::object()) {
  const CommandAnswer got = ferrowhistle::testing::answer_of(dispatcher, command, std::move(args)).get();
  return (got.ok ? "" : "error: ") + got.body;
}

// Auto-paste has one owner, the core. A page that has just loaded reads it (null: the user never
// chose, and the page may hand over what it kept before); the tray's item and the pages change it
// in the core, which keeps it, shows it in the tray and tells every page.
TEST_F(DictationCommandsTest, AutoPasteIsTheCoresOneSettingWhoeverChangesIt) {
  const auto read = [](Dispatcher& dispatcher) {
    return answer_text(dispatcher, "get_auto_paste_enabled", nlohmann::json::object());
  };
  const auto told = [this] { return commands::told(shell_, dictation::kAutoPasteChangedEvent.name); };
  auto icon = std::make_shared<platform::MemoryTrayIcon>();
  areas_.tray().set_icon(icon);
  const auto tray_shows = [&icon](std::string_view text) {
    return ferrowhistle::testing::eventually([&] { return icon->last_text("toggle-auto-paste") == text; });
  };

  EXPECT_EQ(read(dispatcher_), "null") << "never chosen";
  areas_.auto_paste().flip();  // the tray's item
  EXPECT_FALSE(areas_.paste().auto_paste_enabled.load());
  EXPECT_EQ(read(dispatcher_), "false");
  EXPECT_EQ(told(), std::vector<bool>{false});
  EXPECT_TRUE(tray_shows("Auto-paste: OFF"));
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return stored(*state_, dictation::kAutoPasteKey) == "false"; }));

  EXPECT_EQ(answer_text(dispatcher_, "set_auto_paste_enabled", {{"enabled", true}}), "null");
  EXPECT_EQ(told(), (std::vector<bool>{false, true}));
  EXPECT_TRUE(tray_shows("Auto-paste: ON"));
  // The tray's own command carries the user's choice too, not a copy for the menu alone.
  EXPECT_EQ(answer_text(dispatcher_, "update_tray_dashboard", {{"autoPasteOn", false}}), "null");
  EXPECT_FALSE(areas_.paste().auto_paste_enabled.load());
  EXPECT_EQ(told(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return stored(*state_, dictation::kAutoPasteKey) == "false"; }));
  runtime_.stop();
  close_library(*state_);

  // The next run: not known before the library is read, then the stored choice.
  TaskRuntime next_runtime{1, 1, clock_};
  NextRun next(desktop_, next_runtime);
  EXPECT_EQ(read(next.dispatcher), "error: Database not initialized");
  ASSERT_TRUE(next.areas.library().ensure(temp_.path()));
  EXPECT_EQ(read(next.dispatcher), "false");
  EXPECT_EQ(told(), (std::vector<bool>{false, true, false, false})) << "told to a page that asked too early";
  next_runtime.stop();
}

// Legal-citation formatting has one owner, the core, like Auto-paste: a page that has just loaded
// reads it (null: the user never chose, and the page may hand over what it kept before), and each
// page's change is kept and told to every page, so another window's older copy is corrected.
TEST_F(DictationCommandsTest, LegalCitationsAreTheCoresOneSettingThatEveryPageHears) {
  const auto read = [](Dispatcher& dispatcher) { return answer_text(dispatcher, "get_legal_citations_enabled"); };
  const auto told = [this] { return commands::told(shell_, dictation::kLegalCitationsChangedEvent.name); };

  EXPECT_EQ(read(dispatcher_), "null") << "never chosen";
  EXPECT_EQ(answer_text(dispatcher_, "set_legal_citations_enabled", {{"enabled", false}}), "null");
  EXPECT_FALSE(areas_.cleanup().legal_citations.load()) << "in force for the next take";
  EXPECT_EQ(read(dispatcher_), "false");
  EXPECT_EQ(told(), std::vector<bool>{false});
  EXPECT_TRUE(
      ferrowhistle::testing::eventually([&] { return stored(*state_, dictation::kLegalCitationsKey) == "false"; }));
  runtime_.stop();
  close_library(*state_);

  // The next run: not known before the library is read, then the stored choice, told to a page
  // that asked too early.
  TaskRuntime next_runtime{1, 1, clock_};
  NextRun next(desktop_, next_runtime);
  EXPECT_EQ(read(next.dispatcher), "error: Database not initialized");
  EXPECT_TRUE(next.areas.cleanup().legal_citations.load()) << "the default until the library opens";
  ASSERT_TRUE(next.areas.library().ensure(temp_.path()));
  EXPECT_EQ(read(next.dispatcher), "false");
  EXPECT_FALSE(next.areas.cleanup().legal_citations.load());
  EXPECT_EQ(told(), (std::vector<bool>{false, false}));
  next_runtime.stop();
}

// The recording shortcut is the core's too: a page that has just loaded reads it, null until the
// user chose one, so that an older copy of the page's is handed over only then, never over the
// library's.
TEST_F(DictationCommandsTest, APageReadsTheRecordingShortcutTheCoreKeeps) {
  const auto read = [this] { return answer_text(dispatcher_, "get_recording_shortcut"); };
  EXPECT_EQ(read(), "null") << "never chosen";
  EXPECT_EQ(answer_text(dispatcher_, "change_global_shortcut", {{"shortcutStr", "Ctrl+Alt+D"}}), "null");
  EXPECT_EQ(read(), "\"Ctrl+Alt+D\"");
  state_->db->lock()->reset();
  EXPECT_EQ(read(), "error: Database not initialized") << "asked again once the library opens";
}

// A cancel call through the dispatcher; it answers null.
std::string call_cancel(Dispatcher& dispatcher) {
  auto answered = std::make_shared<std::promise<CommandAnswer>>();
  auto future = answered->get_future();
  EXPECT_TRUE(dispatcher.dispatch(
      CommandCall{"cancel_transcription", CallPayload(nlohmann::json::object()),
                  ferrowhistle::testing::checking_declared_answer(
                      "cancel_transcription", [answered](CommandAnswer a) { answered->set_value(a); })}));
  const CommandAnswer answer = future.get();
  EXPECT_TRUE(answer.ok);
  return answer.body;
}

TEST_F(DictationCommandsTest, CancellingATakeSwitchesTheMicrophoneOffAndDropsTheTake) {
  ASSERT_EQ(start(), "ok");
  areas_.dictation().recording.audio_buffer->set(std::vector<float>(4800, 0.5f));
  LogCapture log;

  EXPECT_EQ(call_cancel(dispatcher_), "null");
  EXPECT_FALSE(areas_.dictation().recording.is_recording->get());
  EXPECT_TRUE(areas_.dictation().recording.stop_requested->load());
  EXPECT_TRUE(areas_.cancels().transcription_cancelled());
  EXPECT_TRUE(areas_.dictation().recording.audio_buffer->get().empty());
  EXPECT_TRUE(log.contains(spdlog::level::info, "Transcription cancelled"));
  // The capture thread handles the pause on its own thread.
  EXPECT_TRUE(microphone_->streams().at(0)->wait_until([](const auto& s) { return !s.running; }, 5s));

  // With nothing recording it still answers and the next take starts normally.
  EXPECT_EQ(call_cancel(dispatcher_), "null");
  EXPECT_EQ(start(), "ok");
  EXPECT_TRUE(areas_.dictation().recording.is_recording->get());
}

}  // namespace
}  // namespace ferrowhistle::commands
