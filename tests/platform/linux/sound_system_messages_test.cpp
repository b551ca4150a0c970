// Probing the sound system on a machine without sound writes nothing to standard error: ALSA's
// and JACK's complaints land in the log at debug level.
#include "platform/linux/sound_system_messages.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

// Standard error of the process while it lives, kept in a file.
class StderrCapture {
 public:
  explicit StderrCapture(const std::filesystem::path& file) : saved_(::dup(STDERR_FILENO)) {
    std::fflush(stderr);
    target_ = std::fopen(file.c_str(), "w+");
    ::dup2(::fileno(target_), STDERR_FILENO);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::fclose(target_);
  }
  std::string text() {
    std::fflush(stderr);
    std::string out;
    std::rewind(target_);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, target_)) > 0) out.append(buffer, n);
    return out;
  }

 private:
  int saved_;
  std::FILE* target_ = nullptr;
};

TEST(SoundSystemMessages, AlsaAndJackProbingGoToTheLogAtDebugLevel) {
  // Routing happens once per process, and an earlier test that opened PortAudio may have done it:
  // the environment is left as the first routing made it, not cleared for this one.
  ::setenv("JACK_DEFAULT_SERVER", "fw-test-no-such-server", 1);
  test::TempFolder folder;
  testing::LogCapture log;
  StderrCapture err(folder.path() / "stderr.txt");

  route_sound_system_messages();
  snd_pcm_t* pcm = nullptr;
  EXPECT_LT(snd_pcm_open(&pcm, "fw_no_such_device", SND_PCM_STREAM_CAPTURE, 0), 0);
  jack_status_t status{};
  jack_client_t* client = jack_client_open("fw-test", JackNoStartServer, &status);
  if (client != nullptr) jack_client_close(client);

  EXPECT_EQ(err.text(), "");
  EXPECT_STREQ(std::getenv("JACK_NO_START_SERVER"), "1");
  bool alsa = false;
  bool jack = false;
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.level, spdlog::level::debug) << line.message;
    alsa = alsa || line.message.find("fw_no_such_device") != std::string::npos;
    jack = jack || line.message.starts_with("JACK: ");
  }
  EXPECT_TRUE(alsa);
  EXPECT_TRUE(jack || client != nullptr);
}

}  // namespace
}  // namespace ferrowhistle::platform
