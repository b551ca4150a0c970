#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/alsa_input_stream.h"
#include "platform/linux/audio_input_portaudio.h"
#include "platform/pending_audio_host.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/pipe_microphone.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/test_microphone_home.h"

extern char** environ;

namespace ferrowhistle::platform {
namespace {

std::vector<std::string> device_names(const AudioInputHost& host) {
  std::vector<std::string> names;
  auto devices = host.input_devices();
  EXPECT_TRUE(devices.has_value());
  for (const auto& device : devices.value_or(std::vector<std::shared_ptr<AudioInputDevice>>{})) {
    if (auto name = device->name()) names.push_back(*name);
  }
  return names;
}

// Whatever the machine has (often no sound card at all), the layer comes up and answers; no
// default device is a normal answer, not a failure.
TEST(PortAudioInputTest, EnumeratesWhatTheMachineHas) {
  auto host = make_portaudio_input_host();
  ASSERT_TRUE(host.has_value()) << host.error();
  EXPECT_FALSE((*host)->name().empty());
  auto devices = (*host)->input_devices();
  ASSERT_TRUE(devices.has_value()) << devices.error();
  for (const auto& device : *devices) {
    EXPECT_TRUE(device->name().has_value());
    const auto config = device->default_input_config();
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_GE(config->channels, 1);
    EXPECT_LE(config->channels, 2);
  }
  if (auto fallback = (*host)->default_input_device()) {
    EXPECT_TRUE(fallback->name().has_value());
    auto refused = fallback->build_input_stream(
        {48000, 1}, SampleFormat::F64, [](const SampleBuffer&) {}, [](const std::string&) {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "sample format F64 is not supported by PortAudio");
  }
}

// PortAudio learns the devices when it starts: one configured afterwards (a microphone plugged in
// while the program runs) shows up once the host looks again, and a device handed out before
// still answers.
TEST(PortAudioInputTest, ADeviceAddedLaterIsFoundWhenTheHostLooksAgain) {
  const test::TempFolder home;
  const char* previous = std::getenv("HOME");
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("HOME", home.path().c_str(), 1);
  const auto asoundrc = home.path() / ".asoundrc";
  std::ofstream(asoundrc) << "pcm.!default { type hw card 99 }\n";

  auto host = make_portaudio_input_host();
  ASSERT_TRUE(host.has_value()) << host.error();
  EXPECT_EQ(std::ranges::count(device_names(**host), "fwmic"), 0);
  const auto earlier = (*host)->input_devices();

  std::ofstream(asoundrc, std::ios::trunc)
      << "pcm.fwmic { type file slave { pcm \"null\" } file \"/dev/null\" infile \"/dev/zero\" format \"raw\" }\n";
  (*host)->rescan();
  const auto names = device_names(**host);
  EXPECT_EQ(std::ranges::count(names, "fwmic"), 1) << ::testing::PrintToString(names);
  for (const auto& device : earlier.value_or(std::vector<std::shared_ptr<AudioInputDevice>>{})) {
    (void)device->name();  // numbered before the rescan: looked up again, never a stale number
  }
  if (previous != nullptr) ::setenv("HOME", saved.c_str(), 1);
}

// A device read through ALSA takes every configuration through ALSA's converting plug: its ranges
// are learnt without an opening, never more than two where it would be probed (its lowest rate and
// its highest). The full list is left out: on this device each probe sets up a buffer of hundreds
// of megabytes, slow under AddressSanitizer.
TEST(PortAudioInputTest, VisitingTheRangesOpensTheDeviceOnlyForTheRangesVisited) {
  test::PipeMicrophone microphone;
  test::PipeOpenings& openings = microphone.openings();
  auto host = make_portaudio_input_host();
  ASSERT_TRUE(host.has_value()) << host.error();
  const auto devices = (*host)->input_devices();
  ASSERT_TRUE(devices.has_value()) << devices.error();
  const auto device = std::ranges::find_if(*devices, [](const auto& item) { return item->name() == "fwmic"; });
  ASSERT_NE(device, devices->end());

  openings.reset();
  std::vector<SupportedInputConfigRange> visited;
  const auto visiting = (*device)->visit_supported_input_configs([&](const SupportedInputConfigRange& range) {
    visited.push_back(range);
    return false;
  });
  ASSERT_TRUE(visiting.has_value()) << visiting.error();
  ASSERT_EQ(visited.size(), 1u);
  EXPECT_LE(openings.count(), 2);
  EXPECT_EQ(visited[0], (SupportedInputConfigRange{1, 8000, 192000, SampleFormat::F32}));
}

// A sound system that never answers: here a device whose opening waits for a pipe no one writes
// to, as the set-up waits on a sound server that accepts and never replies. What needs the
// microphone waits for it no longer than the deadline and hears why, the log names it at the
// deadline, and once it answers recording works without a restart.
TEST(PortAudioInputTest, ASoundSystemThatDoesNotAnswerHoldsNothingPastItsDeadline) {
  const test::TempFolder home;
  const test::ScopedEnv home_env("HOME", home.path().string());
  const auto pipe = home.path() / "stuck.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::ofstream(home.path() / ".asoundrc")
      << "pcm.stuck { type file slave { pcm \"null\" } file \"/dev/null\" infile \"" << pipe.string()
      << "\" format \"raw\" }\n";
  ferrowhistle::testing::LogCapture log;
  const PendingAudioHost audio(make_portaudio_input_host, std::chrono::milliseconds(300));
  const auto devices = audio.input_devices();
  ASSERT_FALSE(devices.has_value());
  EXPECT_EQ(devices.error(), "The sound system did not answer within 0.3 s.");
  EXPECT_EQ(audio.default_input_device(), nullptr);
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] {
    return log.contains(spdlog::level::warn,
                        "The sound system did not answer within 0.3 s. Recording waits for it; nothing else does.");
  })) << log.text();

  // It answers at last.
  test::PipeOpenings answering(pipe);
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return audio.host() != nullptr; }));
  EXPECT_EQ(std::ranges::count(device_names(audio), "stuck"), 1);
  EXPECT_EQ(log.count_containing("after its deadline: recording works from now on"), 1U) << log.text();
}

// A PipeWire server of the test's own, in the runtime folder the environment names; ended with the
// test. `pid` is -1 where PipeWire is not installed.
class PrivateSoundServer {
 public:
  PrivateSoundServer() {
    if (!std::filesystem::exists(kServer) || !std::filesystem::exists(kDump)) return;
    char* argv[] = {const_cast<char*>(kServer), nullptr};
    if (::posix_spawn(&pid_, kServer, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~PrivateSoundServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  bool installed() const { return pid_ > 0; }

  // Recording streams of this process the server knows: each is a microphone in use, as the
  // desktop shows it.
  static int recording_streams() {
    FILE* dump = ::popen("pw-dump 2>/dev/null", "r");
    if (dump == nullptr) return -1;
    std::string text;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, dump)) > 0;) text.append(chunk, got);
    ::pclose(dump);
    const auto objects = nlohmann::json::parse(text, nullptr, false);
    if (!objects.is_array()) return -1;
    // The process is named on its client; each stream names its client.
    const auto props = [](const nlohmann::json& object) {
      return object.value("info", nlohmann::json::object()).value("props", nlohmann::json::object());
    };
    const auto text_of = [](const nlohmann::json& value) {
      return value.is_string() ? value.get<std::string>() : value.dump();
    };
    std::vector<std::string> clients;
    for (const auto& object : objects) {
      if (object.value("type", "") == "PipeWire:Interface:Client" &&
          text_of(props(object).value("application.process.id", nlohmann::json())) == std::to_string(::getpid())) {
        clients.push_back(text_of(object.value("id", nlohmann::json())));
      }
    }
    return static_cast<int>(std::ranges::count_if(objects, [&](const nlohmann::json& object) {
      return props(object).value("media.class", "") == "Stream/Input/Audio" &&
             std::ranges::count(clients, text_of(props(object).value("client.id", nlohmann::json()))) > 0;
    }));
  }

 private:
  static constexpr const char* kServer = "/usr/bin/pipewire";
  static constexpr const char* kDump = "/usr/bin/pw-dump";
  pid_t pid_ = -1;
};

// A sound server's device shows a recording stream for as long as it is open, which the desktop
// shows as the microphone in use: the server sees one while a take records and none before or
// after it, take after take.
TEST(PortAudioInputTest, ASoundServerSeesARecordingStreamOnlyWhileATakeRecords) {
  const test::TempFolder home;
  const auto runtime = home.path() / "runtime";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const test::ScopedEnv home_env("HOME", home.path().string());
  const test::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.string());
  std::ofstream(home.path() / ".asoundrc") << "pcm.!default { type pipewire }\n";
  const PrivateSoundServer server;
  if (!server.installed()) GTEST_SKIP() << "PipeWire is not installed";
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return std::filesystem::exists(runtime / "pipewire-0"); }));

  auto host = make_portaudio_input_host();
  ASSERT_TRUE(host.has_value()) << host.error();
  const auto device = (*host)->default_input_device();
  ASSERT_NE(device, nullptr);
  auto stream = device->build_input_stream(
      {48000, 1}, SampleFormat::F32, [](const SampleBuffer&) {}, [](const std::string&) {});
  ASSERT_TRUE(stream.has_value()) << stream.error();
  // Built paused, as the capture keeps it between takes.
  ASSERT_TRUE((*stream)->pause().has_value());
  const auto streams_become = [](int count) {
    return ferrowhistle::testing::eventually([&] { return PrivateSoundServer::recording_streams() == count; });
  };
  EXPECT_TRUE(streams_become(0)) << "a recording stream before any take";
  for (int take = 0; take < 2; ++take) {
    ASSERT_TRUE((*stream)->play().has_value());
    EXPECT_TRUE(streams_become(1)) << "take " << take << " records on no stream";
    ASSERT_TRUE((*stream)->pause().has_value());
    EXPECT_TRUE(streams_become(0)) << "a recording stream after take " << take;
  }
}

// What a stream handed its callbacks.
struct Heard {
  std::mutex mutex;
  std::size_t samples = 0;
  std::vector<std::string> failures;

  std::size_t count() {
    const std::lock_guard lock(mutex);
    return samples;
  }
  std::vector<std::string> failed() {
    const std::lock_guard lock(mutex);
    return failures;
  }
};

std::expected<std::shared_ptr<AudioInputStream>, std::string> default_stream(const AudioInputHost& host,
                                                                             const std::shared_ptr<Heard>& heard) {
  const auto device = host.default_input_device();
  if (device == nullptr) return std::unexpected(std::string("no default device"));
  auto built = device->build_input_stream(
      {48000, 1}, SampleFormat::F32,
      [heard](const SampleBuffer& buffer) {
        const std::lock_guard lock(heard->mutex);
        heard->samples += std::visit([](const auto& samples) { return samples.size(); }, buffer);
      },
      [heard](const std::string& failure) {
        const std::lock_guard lock(heard->mutex);
        heard->failures.push_back(failure);
      });
  if (!built) return std::unexpected(built.error());
  return std::shared_ptr<AudioInputStream>(std::move(*built));
}

// Whether a thread of this process bears `name`.
bool thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) return true;
  }
  return false;
}

// Runs `call` on a thread of its own and waits for it at most `wait`: a call that never returns
// fails the test rather than hangs it (its thread is left behind).
template <class Call>
bool returns_within(Call call, std::chrono::milliseconds wait) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([call = std::move(call), done]() mutable {
    call();
    *done = true;
  }).detach();
  return ferrowhistle::testing::eventually([&] { return done->load(); }, wait);
}

// A USB headset pulled out while it records: its stream says so once and is closed, its reading
// thread ends (a thread that kept retrying the dead device would spin at a core's worth), and the
// stops and starts of the next takes come back at once; plugged back in, the next start records.
TEST(PortAudioInputTest, ADevicePulledOutWhileItRecordsEndsItsStreamOnceAndRecordsAgainOncePluggedBack) {
  const test::TestMicrophoneHome microphone;
  auto host = make_portaudio_input_host();
  ASSERT_TRUE(host.has_value()) << host.error();
  const auto heard = std::make_shared<Heard>();
  const auto stream = default_stream(**host, heard);
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE((*stream)->pause().has_value());
  ASSERT_TRUE((*stream)->play().has_value());
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return heard->count() > 4800; }));

  microphone.pull_out();
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return !heard->failed().empty(); }, std::chrono::seconds(5)))
      << "the stream said nothing of its device gone";
  EXPECT_EQ(heard->failed(), std::vector<std::string>{std::string(kDeviceGoneText)});
  EXPECT_TRUE(ferrowhistle::testing::eventually([] { return !thread_named("fw-alsa-input"); }))
      << "its reading thread reads on";
  EXPECT_TRUE(returns_within([stream = *stream] { (void)stream->pause(); }, std::chrono::seconds(10)))
      << "the stop waits for the dead device";
  EXPECT_FALSE((*stream)->play().has_value()) << "a device pulled out started";
  EXPECT_EQ(heard->failed().size(), 1U) << "the stop was told more than once";

  microphone.plug_back();
  const std::size_t before = heard->count();
  ASSERT_TRUE((*stream)->play().has_value());
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return heard->count() > before + 4800; }));
  EXPECT_TRUE((*stream)->pause().has_value());
}

// The sound server ended while a take records on its device (a restart): the stream says so once
// rather than retrying the server without end, and once a server answers again the next start
// opens its device anew.
TEST(PortAudioInputTest, ASoundServerThatEndsWhileATakeRecordsEndsItsStreamAndTheNextStartOpensItAgain) {
  const test::TempFolder home;
  const auto runtime = home.path() / "runtime";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const test::ScopedEnv home_env("HOME", home.path().string());
  const test::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.string());
  std::ofstream(home.path() / ".asoundrc") << "pcm.!default { type pipewire }\n";
  auto server = std::make_unique<PrivateSoundServer>();
  if (!server->installed()) GTEST_SKIP() << "PipeWire is not installed";
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return std::filesystem::exists(runtime / "pipewire-0"); }));

  auto host = make_portaudio_input_host();
  ASSERT_TRUE(host.has_value()) << host.error();
  const auto heard = std::make_shared<Heard>();
  const auto stream = default_stream(**host, heard);
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE((*stream)->pause().has_value());
  ASSERT_TRUE((*stream)->play().has_value());

  server.reset();
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return !heard->failed().empty(); }, std::chrono::seconds(5)))
      << "the stream said nothing of its server gone";
  EXPECT_TRUE(ferrowhistle::testing::eventually([] { return !thread_named("fw-alsa-input"); }))
      << "its reading thread retries the server";
  EXPECT_TRUE(returns_within([stream = *stream] { (void)stream->pause(); }, std::chrono::seconds(10)));
  EXPECT_EQ(heard->failed().size(), 1U);

  server = std::make_unique<PrivateSoundServer>();
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return std::filesystem::exists(runtime / "pipewire-0"); }));
  EXPECT_TRUE((*stream)->play().has_value());
  EXPECT_TRUE(ferrowhistle::testing::eventually([] { return PrivateSoundServer::recording_streams() == 1; }))
      << "the next take records on no stream";
  EXPECT_TRUE((*stream)->pause().has_value());
}

}  // namespace
}  // namespace ferrowhistle::platform
