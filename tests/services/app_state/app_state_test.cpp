/*
 * Checks that a freshly created AppState holds null in its three engine slots and its database
 * slot.
 */
#include "services/app_state/app_state.h"

#include <gtest/gtest.h>

using namespace ferrowhistle;

TEST(AppStateTest, StartValues) {
  const auto state = AppState::create();
  EXPECT_EQ(*state->engine->lock(), nullptr);
  EXPECT_EQ(*state->finalizer_engine->lock(), nullptr);
  EXPECT_EQ(*state->diarization_engine->lock(), nullptr);
  EXPECT_EQ(*state->db->lock(), nullptr);
}
