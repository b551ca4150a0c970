/*
 * Checks how a take starts on a microphone that is already open. The fixture's open() launches a
 * capture thread on an in-memory device, aimed at the recording, and stores the capture in the
 * microphone. start_take_capture() then picks it up there, copies its rate to the take and runs
 * the stream, or reports which step failed.
 */
#include "services/dictation/take_capture.h"

#include <gtest/gtest.h>

#include <chrono>

#include "services/audio/audio_capture.h"
#include "services/audio/microphone.h"
#include "services/dictation/recording.h"
#include "support/platform/memory_audio_input.h"

namespace ferrowhistle::dictation {
namespace {

using namespace std::chrono_literals;

class TakeCaptureTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::MemoryAudioDevice> open(std::uint32_t rate, platform::MemoryAudioDeviceScript script = {}) {
    auto device = host_.add_device(std::move(script));
    auto capture = audio::launch_capture_thread(
        audio::CaptureOpening{device, {rate, 1}, platform::SampleFormat::F32, "Memory Microphone", {}},
        recording_.capture_target());
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the
    // check below therefore guards the dereference.
    EXPECT_TRUE(capture.has_value());
    if (capture) *microphone_.lock_capture() = std::move(*capture);
    return device;
  }

  Recording recording_;
  platform::MemoryAudioHost host_;
  audio::Microphone microphone_;
};

TEST_F(TakeCaptureTest, NoOpenDeviceIsReported) {
  const auto started = start_take_capture(recording_, microphone_);
  ASSERT_FALSE(started.has_value());
  EXPECT_TRUE(std::holds_alternative<NoCaptureHandle>(started.error()));
}

// The take's rate is the rate of the capture it started on, not whatever was stored before.
TEST_F(TakeCaptureTest, TheTakeRecordsTheRateOfItsCapture) {
  auto device = open(44100);
  // Makes sure the stored rate differs from the device's, otherwise the 44100 below would prove
  // nothing.
  ASSERT_EQ(recording_.sample_rate->get(), 48000u);
  ASSERT_TRUE(start_take_capture(recording_, microphone_).has_value());
  EXPECT_EQ(recording_.sample_rate->get(), 44100u);
  EXPECT_TRUE(device->streams().at(0)->snapshot().running);
}

TEST_F(TakeCaptureTest, AStreamThatCannotStartGivesTheAudioError) {
  // Opening still succeeds with this script; the error only appears when the take starts the
  // stream.
  open(48000, {.play_error = std::string("no signal")});
  const auto started = start_take_capture(recording_, microphone_);
  ASSERT_FALSE(started.has_value());
  ASSERT_TRUE(std::holds_alternative<audio::AudioFailure>(started.error()));
  EXPECT_EQ(std::get<audio::AudioFailure>(started.error()).display(), "Stream error: no signal");
}

}  // namespace
}  // namespace ferrowhistle::dictation
