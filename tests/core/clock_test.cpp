/*
 * Covers clamped Unix seconds, periodic work driven by a hand-moved clock, and delayed work on a
 * real runtime's clock. Only the last waits on real time.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "core/task_runtime.h"
#include "support/manual_clock.h"

namespace ferrowhistle {
namespace {

using namespace std::chrono_literals;

TEST(ClockTest, UnixSecondsNeverGoBelowZero) {
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point(1'700'000'000s + 999ms)), 1'700'000'000u);
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point(-5s)), 0u);
}

TEST(ClockTest, RepeatedWorkKeepsItsPeriodAndSurvivesAFailedTick) {
  testing::ManualClock clock;
  int ticks = 0;
  run_every(clock, 0s, 30s, [&] {
    ++ticks;
    if (ticks == 2) throw std::runtime_error("one bad tick");
  });
  clock.advance(0s);
  EXPECT_EQ(ticks, 1) << "a first delay of zero ticks at once";
  clock.advance(29s);
  EXPECT_EQ(ticks, 1);
  clock.advance(1s);
  EXPECT_EQ(ticks, 2);
  // Ticks fell at 0 s and 30 s, so this one 60 s step crosses 60 s and 90 s and must run both.
  clock.advance(60s);
  EXPECT_EQ(ticks, 4) << "the tick after a failed one still comes";
}

TEST(ClockTest, TheRuntimesOwnClockRunsWorkOnItsWorkers) {
  TaskRuntime runtime(1, 1);
  std::promise<std::thread::id> ran;
  const auto start = runtime.clock().steady_now();
  runtime.clock().run_after(20ms, [&] { ran.set_value(std::this_thread::get_id()); });
  // Taking the future after scheduling is fine: a promise keeps a value set before anyone asks for
  // it.
  auto future = ran.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
  EXPECT_GE(runtime.clock().steady_now() - start, 20ms);
}

}  // namespace
}  // namespace ferrowhistle
