#include "services/app_state/app_state.h"

#include <gtest/gtest.h>

using namespace ferrowhistle;

TEST(AppStateTest, StartValues) {
  const auto state = AppState::create();
  EXPECT_EQ(*state->engine->lock(), nullptr);
  EXPECT_EQ(*state->finalizer_engine->lock(), nullptr);
  EXPECT_EQ(*state->diarization_engine->lock(), nullptr);
  EXPECT_EQ(*state->db->lock(), nullptr);
  EXPECT_TRUE(state->audio_buffer->lock()->empty());
  EXPECT_FALSE(state->is_recording->get());
  EXPECT_EQ(state->sample_rate->get(), 48000u);
  EXPECT_FALSE(state->stop_requested->load());
  EXPECT_TRUE(state->auto_punctuate->load());
}
