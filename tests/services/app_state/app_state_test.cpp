#include "services/app_state/app_state.h"

#include <gtest/gtest.h>

using namespace ferrowhistle;

TEST(AppStateTest, StartValues) {
  const auto state = AppState::create();
  EXPECT_EQ(*state->engine->lock(), nullptr);
  EXPECT_EQ(*state->finalizer_engine->lock(), nullptr);
  EXPECT_EQ(*state->diarization_engine->lock(), nullptr);
  EXPECT_EQ(*state->db->lock(), nullptr);
  EXPECT_EQ(state->last_activity->load(), 0u);
  EXPECT_FALSE(state->engine_reload->lock()->model_path.has_value());
}

TEST(AppStateTest, IdleUnloadSwitchFromTheEnvironment) {
  const struct {
    const char* value;
    bool disabled;
  } cases[] = {
      {nullptr, true}, {" YES ", true}, {"true", true}, {"1", true},      {"\xff", true},
      {"0", false},    {"", false},     {"no", false},  {"false", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idle_unload_disabled_from_env(c.value), c.disabled) << (c.value ? c.value : "(unset)");
  }
}
