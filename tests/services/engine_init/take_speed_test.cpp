// What Settings is told about the wait for a take's text.
#include "services/engine_init/take_speed.h"

#include <gtest/gtest.h>

namespace ferrowhistle::engine_init {
namespace {

TEST(TakeSpeedTest, NothingUntilTheFirstTakeThenTheTakesAverage) {
  TakeSpeed speed;
  EXPECT_EQ(speed.figures().backend, std::nullopt);
  EXPECT_EQ(speed.figures().take_ms, std::nullopt);

  speed.engine_loaded("cpu");
  EXPECT_EQ(speed.figures().take_ms, std::nullopt);
  EXPECT_EQ(speed.figures().measured_takes, 0);

  speed.take_recognised(20000);
  speed.take_recognised(30000);
  speed.take_recognised(-5);  // a clock that went back measures nothing
  EXPECT_EQ(speed.figures().take_ms, 25000);
  EXPECT_EQ(speed.figures().measured_takes, 2);

  // A reload on the same back end keeps the takes; another back end starts afresh.
  speed.engine_loaded("cpu");
  EXPECT_EQ(speed.figures().take_ms, 25000);
  speed.engine_loaded("vulkan");
  EXPECT_EQ(speed.figures().backend, "vulkan");
  EXPECT_EQ(speed.figures().take_ms, std::nullopt);
  EXPECT_EQ(speed.figures().measured_takes, 0);
}

}  // namespace
}  // namespace ferrowhistle::engine_init
