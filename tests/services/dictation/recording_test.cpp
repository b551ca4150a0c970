#include "services/dictation/recording.h"

#include <gtest/gtest.h>

namespace ferrowhistle::dictation {
namespace {

TEST(RecordingTest, StartValues) {
  Recording recording;
  EXPECT_TRUE(recording.auto_punctuate->load());
  EXPECT_EQ(recording.streamed_text->get(), "");
  EXPECT_EQ(recording.streamed_samples->load(), 0u);
}

}  // namespace
}  // namespace ferrowhistle::dictation
