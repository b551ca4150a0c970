// Presses from the command line while the program starts, against the real socket and lock file:
// a flood of presses while the sound system is slow to come up is read at once and every client
// answered, and a press while the program is still loading (its entry holds the lock and the socket)
// is handled by that program, not by a second one started for it; a press the sound system stops
// hears the sound system's sentence; a press before the sound system is up records at once on the
// microphone the entry opened.
#include "services/dictation/startup_presses.h"
#include "shell/socket_requests.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/entry_take.h"
#include "platform/linux/instance/instance_client.h"
#include "platform/linux/xvfb.h"
#include "services/dictation/start_take.h"
#include "services/dictation/stop_take.h"
#include "services/dictation/untranscribed_takes.h"
#include "shell/display_check.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/platform/memory_audio_input.h"
#include "support/sanitizer_slowdown.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "util/edition.h"

namespace ferrowhistle::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kRead = "Asked from the command line: toggling recording; read";

// A sound system that comes up when the test says so; until then a press waits for it.
class SlowSoundSystem {
 public:
  SlowSoundSystem() : up_(released_.get_future().share()) { host_.set_default(host_.add_device({})); }
  dictation::EarlyTake::AudioHost audio() {
    return [this](std::chrono::steady_clock::time_point until) -> const platform::AudioInputHost* {
      return up_.wait_until(until) == std::future_status::ready ? &host_ : nullptr;
    };
  }
  void come_up() { released_.set_value(); }

 private:
  platform::MemoryAudioHost host_;
  std::promise<void> released_;
  std::shared_future<void> up_;
};

std::unique_ptr<InstanceListener> listen_for(const fs::path& socket, const std::shared_ptr<SocketRequests>& requests) {
  auto claim = claim_instance(socket);
  if (!claim || !std::holds_alternative<FirstInstance>(*claim)) return nullptr;
  auto listener = std::move(std::get<FirstInstance>(*claim).listener);
  if (listener) listener->start([requests](std::shared_ptr<ClientRequest> request) { requests->request(request); });
  return listener;
}

// More clients than the socket's queue holds press at once while the first press waits for the
// sound system: each one is read while it waits, and each is answered once it came up — the first
// starts the take, the second stops it before any sound came (and says so), the rest are told it is
// being finished.
TEST(StartupPressesTest, AFloodOfPressesWhileTheMicrophoneWaitsIsReadAtOnceAndEachAnswered) {
  ferrowhistle::testing::LogCapture log;
  test::TempFolder temp;
  const fs::path socket = temp.path() / "flood.instance";
  SlowSoundSystem sound;
  auto requests = std::make_shared<SocketRequests>(std::make_shared<dictation::StartupPresses>(sound.audio()));
  auto listener = listen_for(socket, requests);
  ASSERT_NE(listener, nullptr);

  constexpr int kClients = 2 * InstanceListener::kBacklog;
  const platform::InstanceWaits waits{.answer = 30s * test::kSanitizerSlowdown, .settle = 2s};
  std::vector<std::future<std::string>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::async(std::launch::async, [&socket, waits] {
      const auto answered = platform::request_answer(socket, InstanceRequest::ToggleRecording, waits);
      if (!answered) return "failed: " + answered.error().text;
      if (!*answered) return std::string("nobody there");
      const auto& answer = **answered;
      return answer.outcome == platform::Outcome::NotDone ? answer.reason : platform::answer_line(answer);
    }));
  }
  // A listener that waited with the first press for the sound system would read no other.
  const bool all_read = ferrowhistle::testing::eventually(
      [&log] { return log.count_containing(std::string(kRead)) == kClients; }, 20s * test::kSanitizerSlowdown);
  sound.come_up();
  EXPECT_TRUE(all_read) << log.count_containing(std::string(kRead)) << " of " << kClients << " read";

  std::map<std::string, int> told;
  for (auto& client : clients) ++told[client.get()];
  const std::map<std::string, int> expected{{"started\n", 1},
                                            {std::string(dictation::kNothingRecordedText), 1},
                                            {std::string(dictation::kStillProcessingText), kClients - 2}};
  EXPECT_EQ(told, expected) << log.text();
}

// A press while the program loads its library: the lock and the socket are its (its entry took them
// first), so the client waits in the socket rather than start a program of its own (none can start
// here), and the program answers it once it reads its socket.
TEST(StartupPressesTest, APressWhileTheProgramLoadsIsHandledByThatProgram) {
  test::TempFolder temp;
  const fs::path socket = temp.path() / "loading.instance";
  auto taken = platform::take_free_instance(socket, InstanceListener::kBacklog);
  ASSERT_TRUE(taken);
  ASSERT_GE(taken->listening.get(), 0) << taken->no_socket_reason.value_or("");
  // A second launch's entry meanwhile takes nothing.
  EXPECT_FALSE(platform::take_free_instance(socket, InstanceListener::kBacklog));

  std::ostringstream said;
  std::ostringstream errors;
  auto client = std::async(std::launch::async, [&] {
    const std::string_view arguments[] = {"--toggle-recording"};
    return platform::run_instance_client(arguments, {socket, temp.path() / "no-program-to-start"}, {}, said, errors);
  });
  // The press waits in the socket's queue while the library loads.
  pollfd pending{taken->listening.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&pending, 1, 10'000 * test::kSanitizerSlowdown), 1);

  SlowSoundSystem sound;
  sound.come_up();
  auto requests = std::make_shared<SocketRequests>(std::make_shared<dictation::StartupPresses>(sound.audio()));
  const FirstInstance first = take_over_instance(socket, std::move(*taken));
  ASSERT_NE(first.listener, nullptr);
  first.listener->start([requests](std::shared_ptr<ClientRequest> request) { requests->request(request); });
  EXPECT_EQ(client.get(), 0) << errors.str();
  EXPECT_EQ(said.str(), "Recording started.\n");
  EXPECT_EQ(errors.str(), "");
}

// A sound system that did not come up by its deadline is the cause, and the press says so in the
// sound system's own words rather than blaming the microphone.
TEST(StartupPressesTest, APressTheSoundSystemStopsIsToldTheSoundSystemsSentence) {
  const std::string silent = "The sound system did not answer within 10 s.";
  dictation::StartupPresses presses(
      [&silent](std::chrono::steady_clock::time_point) -> std::expected<const platform::AudioInputHost*, std::string> {
        return std::unexpected(silent);
      });
  auto told = std::make_shared<std::promise<PressOutcome>>();
  auto outcome = told->get_future();
  presses.press(PressReply{.still_wanted = [] { return true; },
                           .tell = [told](const PressOutcome& said) { told->set_value(said); }});
  ASSERT_EQ(outcome.wait_for(30s * test::kSanitizerSlowdown), std::future_status::ready);
  EXPECT_EQ(outcome.get(), (PressOutcome{platform::Outcome::NotDone,
                                         "The sound system did not answer within 10 s, so the microphone could not "
                                         "start. Check that sound works on this computer, then press again."}));
}

// The microphone the entry opened and nobody pressed for: it starts when asked and then hears what
// the test says.
class OpenedMicrophone final : public platform::EntryTake {
 public:
  std::expected<void, std::string> play() override {
    recording_ = true;
    return {};
  }
  std::expected<void, std::string> pause() override {
    recording_ = false;
    return {};
  }
  State state() const override { return recording_ ? State::Recording : State::Stopped; }
  std::uint32_t sample_rate() const override { return 48000; }
  std::string device_name() const override { return "default"; }
  std::vector<float> recorded_then(Heard heard) override {
    *heard_ = std::move(heard);
    return {};
  }
  // Where the test finds what the stream hands its samples to.
  std::shared_ptr<Heard> heard_ = std::make_shared<Heard>();

 private:
  bool recording_ = false;
};

// The program's own sound system takes seconds to come up on a busy machine: a press meanwhile
// starts the microphone the entry opened rather than wait for it, and what that hears is the take's.
TEST(StartupPressesTest, APressBeforeTheSoundSystemIsUpRecordsOnTheMicrophoneTheEntryOpened) {
  SlowSoundSystem sound;  // never comes up here
  dictation::StartupPresses presses(sound.audio());
  auto microphone = std::make_unique<OpenedMicrophone>();
  const auto heard = microphone->heard_;
  presses.keep_entry_microphone(std::move(microphone));

  auto told = std::make_shared<std::promise<PressOutcome>>();
  auto outcome = told->get_future();
  presses.press(PressReply{.still_wanted = [] { return true; },
                           .tell = [told](const PressOutcome& said) { told->set_value(said); }});
  ASSERT_EQ(outcome.wait_for(30s * test::kSanitizerSlowdown), std::future_status::ready);
  EXPECT_EQ(outcome.get(), (PressOutcome{platform::Outcome::RecordingStarted, {}}));
  ASSERT_TRUE(*heard);
  const std::vector<float> speech(480, 0.25f);
  (*heard)(speech);
  EXPECT_EQ(presses.capture_target().audio_buffer->lock()->size(), speech.size());
  sound.come_up();
}

// An X display nothing answers at: a number no server has taken.
std::string display_nobody_has() {
  for (int number = 59000 + ::getpid() % 900;; ++number) {
    const std::string place = "/tmp/.X11-unix/X" + std::to_string(number);
    if (fs::exists(place)) continue;
    // Nor its abstract socket, which the X library tries first.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, place.data(), place.size());
    const bool free = ::bind(probe, reinterpret_cast<const sockaddr*>(&address),
                             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + place.size())) == 0;
    ::close(probe);
    if (free) return ":" + std::to_string(number);
  }
}

// The display answered the start's question and then never lets the program open on it: the start
// ends once the display, asked again, does not answer either, and the speech a press recorded
// meanwhile is kept as an untranscribed recording, with the sentence saying where.
TEST(StartupPressesDeathTest, AStartEndingAtASilentDisplayKeepsWhatItsPressesRecorded) {
  // Forked where it stands (no thread runs yet): the child keeps the data folder made here.
  GTEST_FLAG_SET(death_test_style, "fast");
  const test::TempFolder data;
  const test::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
  const test::ScopedEnv toolkit("QT_QPA_PLATFORM", "xcb");
  const test::ScopedEnv display("DISPLAY", display_nobody_has());
  const auto kept_folder = [&data] {
    return data.path() / std::string(edition::application_id()) / std::string(dictation::kUntranscribedTakesFolderName);
  };
  EXPECT_EXIT(
      {
        SlowSoundSystem sound;
        auto presses = std::make_shared<dictation::StartupPresses>(sound.audio());
        auto microphone = std::make_unique<OpenedMicrophone>();
        const auto heard = microphone->heard_;
        presses->keep_entry_microphone(std::move(microphone));
        std::promise<void> told;
        presses->press(PressReply{.still_wanted = [] { return true; },
                                  .tell = [&told](const PressOutcome&) { told.set_value(); }});
        told.get_future().wait();
        (*heard)(std::vector<float>(48000, 0.25f));
        const DisplayOpeningWatch opening(
            platform::DisplaySession::X11,
            [presses](const std::string& sentence) { return presses->keep_recorded_at_end(sentence); }, 10ms);
        // The watch ends the process.
        while (true) ::pause();
      },
      ::testing::ExitedWithCode(1),
      "did not answer within 0 s, so Ferrowhistle cannot show its window\\. Your "
      "recording was kept as");
  ASSERT_TRUE(fs::is_directory(kept_folder()));
  const auto kept = fs::directory_iterator(kept_folder());
  ASSERT_NE(kept, fs::directory_iterator());
  EXPECT_GT(fs::file_size(kept->path()), 48000u * sizeof(float));
}

// A start slower than the watch's deadline on a display that answers (a busy login, a large library
// to open) is not the display's fault: the display is asked again after each deadline and the start
// goes on until the program runs.
TEST(StartupPressesDeathTest, ASlowStartOnADisplayThatAnswersGoesOn) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const ferrowhistle::testing::Xvfb server;
  ASSERT_TRUE(server.running());
  const test::ScopedEnv display("DISPLAY", server.display());
  const test::ScopedEnv toolkit("QT_QPA_PLATFORM", "xcb");
  EXPECT_EXIT(
      {
        const ferrowhistle::testing::LogCapture log;
        DisplayOpeningWatch opening(
            platform::DisplaySession::X11, [](const std::string& sentence) { return sentence; }, 10ms);
        const bool asked_twice = ferrowhistle::testing::eventually(
            [&log] { return log.count_containing("answers, so it goes on") >= 2; }, 60s * test::kSanitizerSlowdown);
        opening.opened();
        std::_Exit(asked_twice ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// A start that ends before the program runs (its display fell silent) tells every client still
// waiting on it why, the sentence that says where the speech went: a request for the window, a press
// still waiting for the sound system, and a press that comes after.
TEST(StartupPressesTest, AStartThatEndsTellsEveryClientWaitingOnItWhy) {
  const ferrowhistle::testing::LogCapture log;
  const test::TempFolder temp;
  const fs::path socket = temp.path() / "ending.instance";
  SlowSoundSystem sound;
  auto requests = std::make_shared<SocketRequests>(std::make_shared<dictation::StartupPresses>(sound.audio()));
  auto listener = listen_for(socket, requests);
  ASSERT_NE(listener, nullptr);

  const platform::InstanceWaits waits{.answer = 30s * test::kSanitizerSlowdown, .settle = 2s};
  const auto ask = [&socket, waits](InstanceRequest request) {
    return std::async(std::launch::async, [&socket, waits, request] {
      const auto answered = platform::request_answer(socket, request, waits);
      if (!answered) return "failed: " + answered.error().text;
      if (!*answered) return std::string("nobody there");
      return (*answered)->outcome == platform::Outcome::NotDone ? (*answered)->reason
                                                                : platform::answer_line(**answered);
    });
  };
  auto window = ask(InstanceRequest::Show);
  auto press = ask(InstanceRequest::ToggleRecording);
  ASSERT_TRUE(ferrowhistle::testing::eventually([&log] { return log.count_containing("; read ") == 2; },
                                                20s * test::kSanitizerSlowdown))
      << log.text();

  const std::string sentence =
      "The X display :7 did not answer within 30 s, so Ferrowhistle cannot show its window. Your recording was kept.";
  requests->end_start(sentence);
  EXPECT_EQ(window.get(), sentence);
  EXPECT_EQ(press.get(), sentence);
  EXPECT_EQ(ask(InstanceRequest::ToggleRecording).get(), sentence);
  EXPECT_EQ(ask(InstanceRequest::QuickRecall).get(), sentence);
  // The press that waited is let go, its client told already.
  sound.come_up();
}

}  // namespace
}  // namespace ferrowhistle::shell
