/*
 * Checks an event that happens once and runs the actions attached to it, whether they come before,
 * after, from inside another action or from several threads at once.
 */
#include "util/once_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ferrowhistle {
namespace {

TEST(OnceEvent, RunsEachActionOnceWhetherAddedBeforeOrAfter) {
  OnceEvent event;
  int before = 0;
  int after = 0;
  event.then([&] { ++before; });
  EXPECT_EQ(before, 0) << "nothing runs before the event";
  EXPECT_FALSE(event.happened());
  event.happen();
  event.happen();
  EXPECT_EQ(before, 1) << "a second happening runs nothing again";
  event.then([&] { ++after; });
  EXPECT_EQ(after, 1) << "an action added afterwards runs at once";
  EXPECT_TRUE(event.happened());
}

TEST(OnceEvent, AnActionMayAddAnotherWithoutDeadlock) {
  OnceEvent event;
  bool inner = false;
  // The outer action calls then() while happen() is still running it, so a non-recursive lock held
  // across that call would never be released.
  event.then([&] { event.then([&] { inner = true; }); });
  event.happen();
  EXPECT_TRUE(inner);
}

TEST(OnceEvent, RacingHappeningsAndAdditionsRunEveryActionExactlyOnce) {
  OnceEvent event;
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // Even threads fire the event and odd ones only add, so an action may arrive on either side
      // of the first happening.
      if (i % 2 == 0) event.happen();
      event.then([&] { runs.fetch_add(1); });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(runs.load(), 8);
}

}  // namespace
}  // namespace ferrowhistle
