// The microphone level while a take records, on a hand-driven clock.
#include "services/dictation/live_feedback.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/manual_clock.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::dictation {
namespace {

using namespace std::chrono_literals;
using ferrowhistle::testing::ManualClock;

TEST(AudioLevelTest, MeanOfTheNewestSixteenHundredSamples) {
  EXPECT_EQ(audio_level({}), 0.0f);
  EXPECT_EQ(audio_level(std::vector<float>(1600, 0.5f)), 0.0f) << "1600 samples or fewer give 0";

  // One sample more than the 1600 that still give 0. The window holds the last 1600, all -0.25,
  // and their mean magnitude is 0.25; a signed mean would be negative.
  std::vector<float> take(1601, -0.25f);
  take.front() = 1.0f;  // the oldest sample is outside the window
  EXPECT_FLOAT_EQ(audio_level(take), 0.25f);

  std::vector<float> mixed(4000, 0.0f);
  // The window is 800 zeros and 800 samples of magnitude 0.5: 400 / 1600 = 0.25. A signed mean
  // would cancel to 0, and a mean over all 4000 samples would give 0.1.
  for (std::size_t i = mixed.size() - 800; i < mixed.size(); ++i) mixed[i] = (i % 2 == 0) ? 0.5f : -0.5f;
  EXPECT_FLOAT_EQ(audio_level(mixed), 0.25f);
}

class LevelEventsTest : public ::testing::Test {
 protected:
  LevelEventsTest() {
    // Set before the task starts, because a tick that finds the flag false ends the task.
    is_recording_->set(true);
    emit_audio_levels(shell_, clock_, audio_buffer_, is_recording_);
  }

  std::vector<float> levels() {
    std::vector<float> out;
    for (const auto& event : shell_.events()) {
      EXPECT_EQ(event.name, "audio-level");
      EXPECT_EQ(event.window, "") << "every window";
      out.push_back(event.payload.get<float>());
    }
    return out;
  }

  platform::MemoryShell shell_;
  ManualClock clock_;
  Shared<std::vector<float>> audio_buffer_ = std::make_shared<Guarded<std::vector<float>>>();
  Shared<bool> is_recording_ = std::make_shared<Guarded<bool>>(false);
};

TEST_F(LevelEventsTest, TenLevelsASecondWhileRecording) {
  clock_.advance(99ms);
  EXPECT_TRUE(levels().empty()) << "the first level comes 100 ms after the start";
  clock_.advance(1ms);
  // The buffer is still empty here; a level of 0 is sent all the same.
  EXPECT_EQ(levels(), std::vector<float>{0.0f});

  audio_buffer_->set(std::vector<float>(4800, 0.5f));
  // Now one second after the start: the tick at 100 ms plus nine more from 200 ms to 1000 ms make
  // ten.
  clock_.advance(900ms);
  EXPECT_EQ(levels().size(), 10u);
  EXPECT_EQ(levels().back(), 0.5f);

  is_recording_->set(false);
  clock_.advance(100ms);
  EXPECT_EQ(levels().size(), 10u) << "no level once the take stopped";
  EXPECT_EQ(clock_.pending(), 0u) << "the task ended";
}

TEST_F(LevelEventsTest, ATakeShorterThanATickEmitsNothing) {
  clock_.advance(60ms);
  is_recording_->set(false);
  // The first tick, at 100 ms, already finds the flag false, so the task ends there without an
  // event.
  clock_.advance(1s);
  EXPECT_TRUE(levels().empty());
  EXPECT_EQ(clock_.pending(), 0u);
}

}  // namespace
}  // namespace ferrowhistle::dictation
