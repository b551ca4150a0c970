// A sound system that answers only after its deadline, through the real sound library: the
// system's default device reads a named pipe no one writes to yet, as the set-up waits on a sound
// server that accepts and never replies. The engine start meanwhile found no microphone to open;
// once the sound system answers, the next press opens the microphone and records what it hears.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

#include "commands/areas.h"
#include "commands/registry.h"
#include "platform/linux/audio_input_portaudio.h"
#include "platform/pending_audio_host.h"
#include "services/app_state/app_state.h"
#include "services/audio/input_devices.h"
#include "services/audio/microphone.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/take_capture.h"
#include "services/storage/open_database.h"
#include "support/command_harness.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/stub_speech_engine.h"
#include "support/temp_folder.h"

namespace ferrowhistle::commands {
namespace {

using namespace std::chrono_literals;

// HOME with a sound configuration whose default device reads "late.pipe" there, as raw 16 kHz
// mono samples.
struct LateDeviceHome {
  LateDeviceHome() {
    ::mkfifo(pipe().c_str(), 0600);
    std::ofstream(folder.path() / ".asoundrc")
        << "pcm.late { type file slave { pcm \"null\" } file \"/dev/null\" infile \"" << pipe().string()
        << "\" format \"raw\" }\n"
        << "pcm.!default { type plug slave { pcm \"late\" format S16_LE rate 16000 channels 1 } }\n";
  }
  std::filesystem::path pipe() const { return folder.path() / "late.pipe"; }

  test::TempFolder folder;
  test::ScopedEnv home{"HOME", folder.path().string()};
};

// Answers each opening of the pipe with a loud tone until the reader closes it, then waits for the
// next; the device is silent until it starts.
class ToneWriter {
 public:
  explicit ToneWriter(std::filesystem::path pipe) : pipe_(std::move(pipe)) {
    // A reader that closes the pipe ends the write with an error, not the test.
    std::signal(SIGPIPE, SIG_IGN);
    writer_ = std::thread([this] {
      std::vector<std::int16_t> tone(1600);
      for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>(16000 * std::sin(2 * 3.14159265 * 440 * static_cast<double>(i) / 16000));
      }
      while (!stopping_) {
        const int fd = ::open(pipe_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        while (!stopping_) {
          // Below the pipe's atomic size: written whole or not at all.
          if (::write(fd, tone.data(), tone.size() * sizeof(std::int16_t)) >= 0) continue;
          if (errno != EAGAIN) break;  // the reader closed it
          pollfd room{.fd = fd, .events = POLLOUT, .revents = 0};
          ::poll(&room, 1, 100);
        }
        ::close(fd);
      }
    });
  }
  ~ToneWriter() {
    stopping_ = true;
    // A reader of our own releases a writer still waiting to open.
    const int release = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (release >= 0) ::close(release);
  }
  ToneWriter(const ToneWriter&) = delete;
  ToneWriter& operator=(const ToneWriter&) = delete;

 private:
  std::filesystem::path pipe_;
  std::atomic<bool> stopping_{false};
  std::thread writer_;
};

float loudest(const std::vector<float>& samples) {
  float loudest = 0.0f;
  for (float sample : samples) loudest = std::max(loudest, std::fabs(sample));
  return loudest;
}

TEST(LateSoundSystemTest, APressAfterTheSoundSystemAnsweredLateRecords) {
  ferrowhistle::testing::LogCapture log;
  LateDeviceHome home;
  platform::PendingAudioHost audio(platform::make_portaudio_input_host, 300ms);
  ferrowhistle::testing::CommandHarness harness([](CommandRegistry& registry) { registry = build_command_registry(); },
                                                {.audio = &audio});
  Areas& areas = harness.areas();
  ASSERT_TRUE(areas.library().ensure(home.folder.path() / "library"));
  *harness.state().engine->lock() = std::make_shared<ferrowhistle::testing::StubSpeechEngine>();
  dictation::Recording& recording = areas.dictation().recording;

  // The engine start during the silence: no microphone could be opened, and none is in place.
  const auto during_silence = audio::open_input_device(audio, std::nullopt, recording.capture_target());
  ASSERT_FALSE(during_silence);
  EXPECT_EQ(during_silence.error().kind, audio::AudioError::SoundSystemUnavailable);
  ASSERT_FALSE(areas.microphone().lock_capture()->has_value());

  // The sound system answers at last.
  ToneWriter answering(home.pipe());
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return audio.host() != nullptr; }, 30s)) << log.text();
  EXPECT_EQ(log.count_containing("after its deadline: recording works from now on"), 1U) << log.text();

  ASSERT_EQ(harness.ok("start_recording"), "null") << log.text();
  EXPECT_TRUE(recording.is_recording->get());
  EXPECT_TRUE(ferrowhistle::testing::eventually(
      [&] {
        const auto heard = recording.audio_buffer->get();
        return heard.size() > 8000 && loudest(heard) > 0.25f;
      },
      30s))
      << log.text();
  dictation::release_microphone(recording, areas.microphone());
  areas.microphone().lock_capture()->reset();
  harness.runtime().stop();
}

}  // namespace
}  // namespace ferrowhistle::commands
