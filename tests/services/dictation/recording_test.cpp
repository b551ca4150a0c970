/*
 * Checks that a new Recording is idle: an empty buffer, no take running, no stop requested, a
 * 48000 Hz rate and automatic punctuation on.
 */
#include "services/dictation/recording.h"

#include <gtest/gtest.h>

namespace ferrowhistle::dictation {
namespace {

TEST(RecordingTest, StartValues) {
  Recording recording;
  EXPECT_TRUE(recording.audio_buffer->lock()->empty());
  EXPECT_FALSE(recording.is_recording->get());
  EXPECT_EQ(recording.sample_rate->get(), 48000u);
  EXPECT_FALSE(recording.stop_requested->load());
  EXPECT_FALSE(recording.system_recording->load());
  EXPECT_TRUE(recording.auto_punctuate->load());
}

}  // namespace
}  // namespace ferrowhistle::dictation
