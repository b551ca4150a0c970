/*
 * Checks the starting values of an EngineLifecycle, that mark_used stores the clock's seconds as
 * the last activity, and how the text of an environment value becomes the idle-unload switch.
 */
#include "services/engine_init/engine_lifecycle.h"

#include <gtest/gtest.h>

#include "support/manual_clock.h"

namespace ferrowhistle::engine_init {
namespace {

TEST(EngineLifecycleTest, StartValuesAndAUse) {
  for (const bool disabled : {true, false}) {
    EngineLifecycle life(disabled);
    EXPECT_EQ(life.idle_unload_disabled.load(), disabled);
    EXPECT_EQ(life.last_activity.load(), 0u);
    EXPECT_FALSE(life.engine_reload.get().model_path.has_value());
    EXPECT_FALSE(life.engine_first_ready.happened());
    life.mark_used(ferrowhistle::testing::ManualClock(1'700'000'000));
    EXPECT_EQ(life.last_activity.load(), 1'700'000'000u);
  }
}

// Null and empty differ: an unset variable (nullptr) turns idle unloading off, while an empty one
// leaves it on, as 0, no and false do.
TEST(EngineLifecycleTest, IdleUnloadSwitchFromTheEnvironment) {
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

}  // namespace
}  // namespace ferrowhistle::engine_init
