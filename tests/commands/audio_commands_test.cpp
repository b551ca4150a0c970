/*
 * Runs the audio commands against a scripted in-memory audio host and checks three things
 * together: the answer text, the state the command leaves behind, and what happened to each
 * device's streams. A call looks its command up in the registry and runs the body directly on the
 * calling thread, with no dispatcher in between. The microphone's capture handle, the recording
 * flag and the sample rate are shared between switching and starting a take, so the switching
 * tests read them after each step. Later tests cover the dictation language and the folder of
 * untranscribed takes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/app_state/app_state.h"
#include "services/audio/audio_capture.h"
#include "services/audio/input_devices.h"
#include "services/audio/microphone.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/take_capture.h"
#include "services/engine/speech_engine.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_lifecycle.h"
#include "support/declared_answers.h"
#include "support/log_capture.h"
#include "support/platform/memory_audio_input.h"
#include "support/platform/memory_open_folder.h"
#include "support/platform/memory_shell.h"
#include "support/stub_speech_engine.h"
#include "support/temp_folder.h"
#include "util/edition.h"

namespace ferrowhistle::commands {
namespace {

using namespace std::chrono_literals;
using platform::InputConfig;
using platform::MemoryAudioDeviceScript;
using platform::SampleFormat;

// Upper limit for waits on another thread; the waits end as soon as their condition holds, so a
// passing run does not take this long.
constexpr auto kPatience = 5s;
constexpr std::string_view kNotConnected =
    "That microphone is not connected. Connect it, or choose another microphone or System Default.";

MemoryAudioDeviceScript mic(std::string name, std::uint32_t rate = 48000) {
  // A device that offers float samples at 48 kHz opens there; any other rate is its default.
  if (rate == 48000) return {.name = std::move(name)};
  // The range has equal lower and upper rates, so a device made with 44100 offers 44100 Hz and
  // nothing else. That lets a test tell from the sample rate which device was opened.
  return {.name = std::move(name),
          .input_configs = std::vector<platform::SupportedInputConfigRange>{{1, rate, rate, SampleFormat::I16}},
          .default_config = InputConfig{rate, 1, SampleFormat::I16}};
}

class AudioCommandsTest : public ::testing::Test {
 protected:
  // The registry is the last member, so it is complete by the time this body fills it.
  AudioCommandsTest() : state_(AppState::create()), runtime_(1, 1) { register_audio_commands(registry_); }
  // Empties the capture handle under its lock while the host, the runtime and the areas still
  // exist; the members are destroyed after this body.
  ~AudioCommandsTest() override { *areas_.microphone().lock_capture() = std::nullopt; }

  CommandResult call(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    // Goes through the fixture's own areas, so successive calls in one test see the same
    // microphone and recording state.
    return call_in(areas_, name, std::move(args));
  }
  // The same on areas over another desktop.
  CommandResult call_in(commands::Areas& areas, std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    // The payload is a named local so that it outlives the command body reading its arguments. The
    // registry lookup is dereferenced unchecked, so the name must be one that the constructor
    // registered.
    CommandContext context{*state_, areas, runtime_};
    const CallPayload payload(std::move(args));
    CommandResult result = registry_.find(name)->body(context, CommandArgs(name, payload));
    // Successful answers are also held to the type declared for the command; a refusal is returned
    // unchecked, and its text is left to the test.
    if (result) ferrowhistle::testing::expect_declared_answer(name, CommandAnswer{true, result->text});
    return result;
  }
  CommandResult switch_to(const std::string& name) { return call("set_audio_device", {{"deviceName", name}}); }

  // A failed call is reported here and its error text returned, so the caller's comparison also
  // shows what went wrong instead of reading a missing value.
  std::string ok(CommandResult result) {
    EXPECT_TRUE(result.has_value()) << result.error();
    return result ? result->text : result.error();
  }
  std::string handle_device() {
    auto handle = areas_.microphone().lock_capture();
    return handle->has_value() ? (*handle)->device_name : "<none>";
  }

  // Declaration order matters: the desktop points at the shell, host and opener, and the areas are
  // built from the state, desktop and runtime. Destruction runs in reverse, so the areas go before
  // what they were built on.
  std::unique_ptr<AppState> state_;
  platform::MemoryShell shell_;
  TaskRuntime runtime_;
  platform::MemoryAudioHost host_;
  platform::MemoryFolderOpener opener_;
  platform::Desktop desktop_{shell_, {.audio = &host_, .folders = &opener_}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  CommandRegistry registry_;
};

TEST_F(AudioCommandsTest, DeviceQuestionsAndTheirErrorTexts) {
  struct Case {
    std::string label;
    std::function<void(platform::MemoryAudioHost&)> setup;
    std::string command;
    bool ok;
    std::string answer;
  };
  // Two devices share a name and the first is the default. Marking goes by name, so both
  // "Built-in" entries come back with is_default true.
  const auto two_built_ins = [](platform::MemoryAudioHost& host) {
    host.add_device(mic("Webcam"));
    host.set_default(host.add_device(mic("Built-in")));
    host.add_device(mic("Built-in"));
  };
  // A default exists here although listing fails, which shows that the availability answer depends
  // on the list and not on the default.
  const auto list_fails = [](platform::MemoryAudioHost& host) {
    host.set_default(host.add_device(mic("Built-in")));
    host.set_list_error("enumeration failed");
  };
  const auto no_default = [](platform::MemoryAudioHost& host) { host.add_device(mic("Webcam")); };
  // The default has no readable name, so it is left out of the list and there is no name to mark
  // the others by; "Webcam" stays false.
  const auto unnamed_default = [](platform::MemoryAudioHost& host) {
    host.add_device(mic("Webcam"));
    host.set_default(host.add_device({.name = std::unexpected(std::string("no name"))}));
  };
  const std::vector<Case> cases{
      {"devices present", two_built_ins, "check_audio_available", true, "true"},
      {"list unreadable is not an error", list_fails, "check_audio_available", true, "false"},
      {"no devices", [](platform::MemoryAudioHost&) {}, "check_audio_available", true, "false"},
      {"default name", two_built_ins, "get_default_audio_device", true, "\"Built-in\""},
      {"no default", no_default, "get_default_audio_device", false,
       "Failed to get default device: No input device available"},
      {"default unnamed", unnamed_default, "get_default_audio_device", false,
       "Failed to get default device: Failed to get device config: no name"},
      {"every device named like the default is marked", two_built_ins, "list_audio_devices", true,
       R"([{"name":"Webcam","is_default":false},{"name":"Built-in","is_default":true},)"
       R"({"name":"Built-in","is_default":true}])"},
      {"no default: none marked", unnamed_default, "list_audio_devices", true,
       R"([{"name":"Webcam","is_default":false}])"},
      {"list unreadable", list_fails, "list_audio_devices", false,
       "Failed to list devices: Failed to get device config: enumeration failed"},
  };
  // A fresh host, desktop and areas for each row keep devices, list errors and the rescan count
  // from leaking into the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    platform::MemoryAudioHost host;
    c.setup(host);
    platform::Desktop desktop{shell_, {.audio = &host}};
    commands::Areas areas{*state_, desktop, runtime_};
    const auto result = call_in(areas, c.command);
    ASSERT_EQ(result.has_value(), c.ok);
    EXPECT_EQ(result ? result->text : result.error(), c.answer);
    // The list the pages show looks for newly connected devices first.
    EXPECT_EQ(host.rescans(), c.command == "list_audio_devices" ? 1 : 0);
  }
}

TEST_F(AudioCommandsTest, SwitchingReplacesTheCaptureAndTheTakeRunsOnTheNewDevice) {
  ferrowhistle::testing::LogCapture logs;
  auto built_in = host_.add_device(mic("Built-in"));
  host_.set_default(built_in);
  auto headset = host_.add_device(mic("Headset", 44100));

  // An empty name selects the system default, here "Built-in", and the status then reports the
  // device actually opened.
  EXPECT_EQ(ok(switch_to("")), "null");
  EXPECT_EQ(ok(call("get_audio_input_status")), R"({"active_device":"Built-in","missing_device":null})");
  EXPECT_EQ(areas_.dictation().recording.sample_rate->get(), 48000u);
  // A microphone connected since start is looked for before the choice is opened.
  EXPECT_EQ(host_.rescans(), 1);

  EXPECT_EQ(ok(switch_to("Headset")), "null");
  EXPECT_EQ(ok(call("get_audio_input_status")), R"({"active_device":"Headset","missing_device":null})");
  EXPECT_EQ(handle_device(), "Headset");
  EXPECT_EQ(areas_.dictation().recording.sample_rate->get(), 44100u);
  // Stream 0 belongs to the first switch. It must be gone after the second, or the old microphone
  // would stay open beside the new one.
  EXPECT_TRUE(built_in->streams().at(0)->snapshot().destroyed);  // the old thread was shut down
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Switching audio device to: Headset"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Audio device switched successfully"));

  // The next take starts on the new device and is processed at its rate.
  areas_.dictation().recording.sample_rate->set(48000);
  // The shared rate was just put back to 48000, so finding 44100 afterwards proves that starting
  // the take wrote the device's rate, and that it was not left over from the switch.
  ASSERT_TRUE(dictation::start_take_capture(areas_.dictation().recording, areas_.microphone()).has_value());
  EXPECT_TRUE(headset->streams().at(0)->snapshot().running);
  EXPECT_EQ(areas_.dictation().recording.sample_rate->get(), 44100u);
}

TEST_F(AudioCommandsTest, RefusedSwitchesKeepThePreviousDevice) {
  auto built_in = host_.add_device(mic("Built-in"));
  host_.set_default(built_in);
  // This device is found by name but fails when its stream is built, a different refusal from a
  // name that is not connected.
  auto headset = host_.add_device({.name = std::string("Headset"), .build_error = std::string("device busy")});
  ASSERT_EQ(ok(switch_to("Built-in")), "null");
  const std::string status = R"({"active_device":"Built-in","missing_device":null})";

  // A microphone that is not connected: the default is opened for the attempt, then closed.
  EXPECT_EQ(switch_to("USB Mic").error(), kNotConnected);
  // One stream comes from the accepted switch and one from the attempt. The first must survive,
  // because a refused switch may not cost the user a working microphone.
  ASSERT_EQ(built_in->streams().size(), 2u);
  EXPECT_FALSE(built_in->streams()[0]->snapshot().destroyed);
  EXPECT_TRUE(built_in->streams()[1]->snapshot().destroyed);

  EXPECT_EQ(switch_to("Headset").error(), "Could not open that microphone: Stream error: device busy");

  *areas_.dictation().recording.is_recording->lock() = true;
  // The recording flag is checked before any device is opened, so the stream count stays at two.
  EXPECT_EQ(switch_to("").error(), "Cannot change audio device while recording");
  EXPECT_EQ(built_in->streams().size(), 2u);  // nothing was opened
  *areas_.dictation().recording.is_recording->lock() = false;

  // The status is the same as before the three refusals: a refused name becomes neither the active
  // device nor the missing one.
  EXPECT_EQ(ok(call("get_audio_input_status")), status);
  EXPECT_EQ(handle_device(), "Built-in");
}

// A take that starts while the new device is being opened keeps the old device and its rate.
TEST_F(AudioCommandsTest, TakeStartedDuringTheSwitchStaysOnItsDevice) {
  ferrowhistle::testing::LogCapture logs;
  auto built_in = host_.add_device(mic("Built-in"));
  host_.set_default(built_in);
  auto headset = host_.add_device(mic("Headset", 44100));
  // The delay keeps the switch busy opening the headset for 200 ms, leaving time for a take to
  // begin in between.
  headset->update_script([](MemoryAudioDeviceScript& script) { script.build_delay = 200ms; });
  ASSERT_EQ(ok(switch_to("Built-in")), "null");

  // Playback on the old device is held so that the take's start cannot finish until the headset's
  // stream has appeared. This fixes the overlap without relying on thread timing.
  built_in->hold_play();
  auto switching = std::async(std::launch::async, [&] { return switch_to("Headset"); });
  // The flag may be set only after this log line. Set earlier, it would have the switch refused
  // before opening anything, and the wait for a headset stream below would fail.
  ASSERT_TRUE(logs.wait_for(spdlog::level::info, "Switching audio device to: Headset"));
  // The take's start, as the start command does it: flag first, then the microphone.
  *areas_.dictation().recording.is_recording->lock() = true;
  auto starting = std::async(std::launch::async, [&] {
    return dictation::start_take_capture(areas_.dictation().recording, areas_.microphone());
  });
  ASSERT_NE(headset->wait_for_stream(kPatience), nullptr);
  built_in->release_play();

  ASSERT_TRUE(starting.get().has_value());
  // The switch passed its first check with no take running, so this refusal comes from looking at
  // the flag again after the new device was opened.
  EXPECT_EQ(switching.get().error(), "Cannot change audio device while recording");
  EXPECT_EQ(handle_device(), "Built-in");
  EXPECT_EQ(areas_.dictation().recording.sample_rate->get(), 48000u);
  EXPECT_TRUE(built_in->streams().at(0)->snapshot().running);
  // The headset's stream was built and then discarded. The test waits for that instead of reading
  // it once, since the shutdown may still be under way.
  EXPECT_TRUE(headset->streams().at(0)->wait_until([](const auto& s) { return s.destroyed; }, kPatience));
  EXPECT_EQ(ok(call("get_audio_input_status")), R"({"active_device":"Built-in","missing_device":null})");
  *areas_.dictation().recording.is_recording->lock() = false;
}

// A stopped take still being processed keeps the rate it was recorded at.
TEST_F(AudioCommandsTest, SwitchDuringProcessingLeavesTheTakesRate) {
  host_.set_default(host_.add_device(mic("Built-in")));
  host_.add_device(mic("Headset", 44100));
  ASSERT_EQ(ok(switch_to("")), "null");
  // Processing does not block a switch the way recording does: the handle moves to the headset,
  // but the shared rate stays 48000 instead of becoming 44100, because the earlier take's samples
  // were recorded at 48000.
  areas_.takes().processing = true;
  EXPECT_EQ(ok(switch_to("Headset")), "null");
  areas_.takes().processing = false;
  EXPECT_EQ(handle_device(), "Headset");
  EXPECT_EQ(areas_.dictation().recording.sample_rate->get(), 48000u);
}

// With no engine loaded the language goes into the reload settings alone, so a later load can use
// it. With an engine present both must change, or a reload would bring back the old language.
TEST_F(AudioCommandsTest, LanguageReachesTheEngineAndItsReloadSettings) {
  EXPECT_EQ(ok(call("set_whisper_language", {{"language", "fr"}})), "null");
  EXPECT_EQ(areas_.engine_life().engine_reload.get().language, "fr");

  auto engine = std::make_shared<ferrowhistle::testing::StubSpeechEngine>();
  *state_->engine->lock() = engine;
  EXPECT_EQ(ok(call("set_whisper_language", {{"language", "de"}})), "null");
  EXPECT_EQ(engine->language, "de");
  EXPECT_EQ(areas_.engine_life().engine_reload.get().language, "de");
}

// These tests change XDG_DATA_HOME for the whole process, so the value found at the start is put
// back afterwards.
class RevealTakesTest : public AudioCommandsTest {
 protected:
  void SetUp() override {
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    if (const char* value = std::getenv("XDG_DATA_HOME")) saved_ = value;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  // Empty when the variable was not set at all, which is restored by unsetting it and not by
  // setting an empty value.
  std::optional<std::string> saved_;
  test::TempFolder temp_;
};

TEST_F(RevealTakesTest, OpensThePrivateFolderOrSaysWhyNot) {
  ::setenv("XDG_DATA_HOME", temp_.path().c_str(), 1);
  const auto folder = temp_.path() / std::string(edition::application_id()) / "Recordings not transcribed";
  EXPECT_EQ(ok(call("reveal_untranscribed_takes")), "null");
  EXPECT_EQ(opener_.opened(), std::vector<std::filesystem::path>{folder});
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission and special bits, so exactly owner read,
  // write and search must be set.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  opener_.set_failure("No such file or directory");
  EXPECT_EQ(call("reveal_untranscribed_takes").error(),
            "The file manager could not be started; open " + folder.string() + " yourself.");

  // The folder's own error goes to the log; the page is told what to check.
  opener_.set_failure(std::nullopt);
  // A regular file stands where the data folder should be, so no directory can be created beneath
  // it, whatever rights the test runs with.
  std::ofstream(temp_.path() / "file") << "x";
  ::setenv("XDG_DATA_HOME", (temp_.path() / "file").c_str(), 1);
  EXPECT_EQ(call("reveal_untranscribed_takes").error(),
            "The folder \"Recordings not transcribed\" could not be made; check that your home folder can be written "
            "to, then try again.");
  // The opener would have succeeded this time and recorded the path, so a count still at one shows
  // it was never asked to open a folder that could not be made.
  EXPECT_EQ(opener_.opened().size(), 1u);
}

}  // namespace
}  // namespace ferrowhistle::commands
