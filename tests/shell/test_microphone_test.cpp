// The suites' test microphone keeps time as a sound card does: a take read from it holds the time
// from its press to its stop, however long the device stood open and unread before the press, and
// what is read from it comes at the speech's pace, not as fast as it is asked for; read after a
// stall, it hands over the newest sound, as a card that overwrote the oldest does. Pulled out, it
// fails as a card does.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned kRate = 16000;
// The program's stop keeps the microphone on this long for the take's last words.
constexpr double kStopTailSeconds = 0.4;
constexpr std::chrono::seconds kPressed{2};

// A second of a tone.
std::vector<std::int16_t> tone() {
  std::vector<std::int16_t> samples(kRate);
  for (unsigned i = 0; i < kRate; ++i) samples[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.17));
  return samples;
}

// Four seconds whose every sample says where in the speech it is: sample i holds i / 2.
constexpr unsigned kRampSeconds = 4;
std::vector<std::int16_t> ramp() {
  std::vector<std::int16_t> samples(kRate * kRampSeconds);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i / 2);
  return samples;
}

// `speech` as the raw speech, and the device's configuration over it.
class TestMicrophone {
 public:
  explicit TestMicrophone(const std::vector<std::int16_t>& speech = tone())
      : folder_(fs::temp_directory_path() / ("fw-test-microphone-" + std::to_string(getpid()))) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "speech.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(speech.data()), static_cast<std::streamsize>(speech.size() * 2));
    plug_back();
    const char* plugin = std::getenv("FERROWHISTLE_TEST_MICROPHONE");
    const std::string text = std::string("pcm_type.test_microphone { lib \"") + (plugin ? plugin : "") +
                             "\" }\npcm.speech { type test_microphone file \"" + (folder_ / "speech.raw").string() +
                             "\" plugged \"" + (folder_ / "plugged").string() + "\" }\n";
    snd_input_t* input = nullptr;
    if (snd_config_top(&config_) == 0 && snd_input_buffer_open(&input, text.data(), text.size()) == 0) {
      loaded_ = snd_config_load(config_, input) == 0;
      snd_input_close(input);
    }
  }
  ~TestMicrophone() {
    if (config_) snd_config_delete(config_);
    fs::remove_all(folder_);
  }
  TestMicrophone(const TestMicrophone&) = delete;
  TestMicrophone& operator=(const TestMicrophone&) = delete;

  // The device opened as the sound library opens it: a buffer of a quarter second in periods of 20 ms.
  snd_pcm_t* open() const {
    snd_pcm_t* pcm = nullptr;
    if (!loaded_ || snd_pcm_open_lconf(&pcm, "speech", SND_PCM_STREAM_CAPTURE, 0, config_) < 0) return nullptr;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 0, 250000) < 0) {
      snd_pcm_close(pcm);
      return nullptr;
    }
    return pcm;
  }

  // As a USB headset pulled out and put back.
  void pull_out() const { fs::remove(folder_ / "plugged"); }
  void plug_back() const { std::ofstream(folder_ / "plugged").put('\n'); }

 private:
  fs::path folder_;
  snd_config_t* config_ = nullptr;
  bool loaded_ = false;
};

// Reads the device until `until`, recovering from an overrun as the sound library does: the seconds
// of sound read.
double record_until(snd_pcm_t* pcm, Clock::time_point until) {
  std::vector<std::int16_t> period(kRate / 50);
  std::uint64_t frames = 0;
  while (Clock::now() < until) {
    const snd_pcm_sframes_t read = snd_pcm_readi(pcm, period.data(), period.size());
    if (read < 0) {
      EXPECT_EQ(snd_pcm_recover(pcm, static_cast<int>(read), 1), 0) << snd_strerror(static_cast<int>(read));
      continue;
    }
    frames += static_cast<std::uint64_t>(read);
  }
  return static_cast<double>(frames) / kRate;
}

class UnreadBeforeThePress : public testing::TestWithParam<double> {};

TEST_P(UnreadBeforeThePress, holds_the_time_from_the_press_to_the_stop) {
  const TestMicrophone microphone;
  snd_pcm_t* pcm = microphone.open();
  ASSERT_NE(pcm, nullptr);
  ASSERT_EQ(snd_pcm_start(pcm), 0);
  // The device stands open and running, and nobody reads it: the time is what is measured.
  std::this_thread::sleep_for(std::chrono::duration<double>(GetParam()));
  const auto pressed = Clock::now();
  const double recorded = record_until(pcm, pressed + kPressed);
  const double spanned = std::chrono::duration<double>(Clock::now() - pressed).count();
  snd_pcm_close(pcm);
  // Late reads on a busy machine lose sound, as a card's overrun loses it: far from empty is enough
  // below; above, nothing said before the press.
  EXPECT_GT(recorded, spanned / 2);
  EXPECT_LE(recorded, spanned + kStopTailSeconds) << "pressed " << spanned << " s apart";
}

INSTANTIATE_TEST_SUITE_P(TestMicrophone, UnreadBeforeThePress, testing::Values(0.0, 0.5, 5.0));

// The device's buffer, as open() asks for it.
constexpr double kBufferSeconds = 0.25;

class StalledReader : public testing::TestWithParam<double> {};

// A card that nobody reads runs on and overwrites its oldest sound: the first read after a stall
// hands over the newest buffer, the speech from a buffer's length before the read, never the
// speech from where the reader stopped.
TEST_P(StalledReader, reads_the_newest_buffer_after_a_stall) {
  const TestMicrophone microphone(ramp());
  snd_pcm_t* pcm = microphone.open();
  ASSERT_NE(pcm, nullptr);
  const auto before_start = Clock::now();
  ASSERT_EQ(snd_pcm_start(pcm), 0);
  const auto after_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(GetParam()));
  const auto before_read = Clock::now();
  std::int16_t first = -1;
  ASSERT_EQ(snd_pcm_readi(pcm, &first, 1), 1);
  const auto after_read = Clock::now();
  snd_pcm_close(pcm);
  const auto seconds = [](Clock::duration span) { return std::chrono::duration<double>(span).count(); };
  // Where the speech was when the card's clock read the first sample, a buffer's length earlier.
  const double at = 2.0 * first / kRate;
  EXPECT_GE(at, seconds(before_read - after_start) - kBufferSeconds - 0.001) << "stalled " << GetParam() << " s";
  EXPECT_LE(at, seconds(after_read - before_start) - kBufferSeconds + 0.001) << "stalled " << GetParam() << " s";
}

INSTANTIATE_TEST_SUITE_P(TestMicrophone, StalledReader, testing::Values(0.5, 1.5));

}  // namespace

namespace {

// Reads until the device fails, as a reader that keeps reading would: what it heard before it went
// comes first. The failure, or 0 when it never came.
// Reads the device until it has handed over `seconds` of sound, or for ten seconds at most on a
// machine too busy to read: the seconds read.
double record_at_least(snd_pcm_t* pcm, double seconds) {
  std::vector<std::int16_t> period(kRate / 50);
  std::uint64_t frames = 0;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (static_cast<double>(frames) / kRate < seconds && Clock::now() < until) {
    const snd_pcm_sframes_t read = snd_pcm_readi(pcm, period.data(), period.size());
    if (read < 0) {
      EXPECT_EQ(snd_pcm_recover(pcm, static_cast<int>(read), 1), 0) << snd_strerror(static_cast<int>(read));
      continue;
    }
    frames += static_cast<std::uint64_t>(read);
  }
  return static_cast<double>(frames) / kRate;
}

int read_until_it_fails(snd_pcm_t* pcm) {
  std::vector<std::int16_t> period(kRate / 50);
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until) {
    const snd_pcm_sframes_t read = snd_pcm_readi(pcm, period.data(), period.size());
    if (read < 0) return static_cast<int>(read);
  }
  return 0;
}

// A device pulled out while it records (a USB headset's): its open handle reports itself
// disconnected, every call on it fails with ENODEV, nothing recovers it and a wait on it ends at
// once, as a card's does; it does not open while it is out. Plugged back in, the old handle stays
// dead and a new opening records.
TEST(TestMicrophoneGone, fails_its_open_handle_and_opens_again_once_plugged_back) {
  const TestMicrophone microphone;
  snd_pcm_t* pcm = microphone.open();
  ASSERT_NE(pcm, nullptr);
  ASSERT_EQ(snd_pcm_start(pcm), 0);
  EXPECT_GE(record_at_least(pcm, 0.1), 0.1);

  microphone.pull_out();
  const int failed = read_until_it_fails(pcm);
  EXPECT_EQ(failed, -ENODEV) << snd_strerror(failed);
  EXPECT_EQ(snd_pcm_state(pcm), SND_PCM_STATE_DISCONNECTED);
  EXPECT_LT(snd_pcm_recover(pcm, failed, 1), 0);
  EXPECT_EQ(snd_pcm_prepare(pcm), -ENODEV);
  EXPECT_EQ(snd_pcm_wait(pcm, 2000), -ENODEV) << "a wait on a device gone ends on its error, not its deadline";
  EXPECT_EQ(microphone.open(), nullptr) << "a device pulled out opens";

  microphone.plug_back();
  EXPECT_EQ(read_until_it_fails(pcm), -ENODEV) << "the handle of a device pulled out came back";
  snd_pcm_close(pcm);
  snd_pcm_t* again = microphone.open();
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(snd_pcm_start(again), 0);
  EXPECT_GE(record_at_least(again, 0.1), 0.1);
  snd_pcm_close(again);
}

}  // namespace
