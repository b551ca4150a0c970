#include "services/whisper/recognition_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ferrowhistle::whisper {
namespace {

TEST(RecognitionThreadTest, RunsWorkFromManyCallersOnItsOneThreadOneAtATime) {
  RecognitionThread recognition;
  constexpr int kCallers = 6, kRounds = 20;
  std::mutex seen_mutex;
  std::set<std::thread::id> seen;
  std::atomic<int> inside{0}, overlaps{0};
  std::latch start(kCallers);
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      start.arrive_and_wait();
      for (int r = 0; r < kRounds; ++r) {
        const int result = recognition.run([&] {
          if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
          {
            const std::lock_guard lock(seen_mutex);
            seen.insert(std::this_thread::get_id());
          }
          inside.fetch_sub(1);
          return c * 100 + r;
        });
        EXPECT_EQ(result, c * 100 + r);
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(overlaps.load(), 0);
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(*seen.begin(), recognition.id());
  EXPECT_NE(recognition.id(), std::this_thread::get_id());
}

TEST(RecognitionThreadTest, GivesTheWorksExceptionToItsCallerAndKeepsServing) {
  RecognitionThread recognition;
  EXPECT_THROW(recognition.run([]() -> int { throw std::runtime_error("pass failed"); }), std::runtime_error);
  EXPECT_EQ(recognition.run([] { return 7; }), 7);
}

TEST(RecognitionThreadTest, WorkHandedInFromTheThreadItselfRunsAtOnce) {
  RecognitionThread recognition;
  EXPECT_EQ(recognition.run([&] { return recognition.run([] { return 3; }) + 1; }), 4);
}

// Work nobody waits for (a language detection ahead of a take's stop) runs on the thread in the
// order handed in, before a pass handed in after it; its exception is dropped; and work still
// queued when the thread ends runs first.
TEST(RecognitionThreadTest, WorkHandedInToRunLaterKeepsItsTurn) {
  std::vector<int> order;  // touched on the recognition thread only
  std::latch first_running(1), release(1);
  {
    RecognitionThread recognition;
    recognition.run_later([&] {
      first_running.count_down();
      release.wait();
      order.push_back(1);
    });
    first_running.wait();
    recognition.run_later([] { throw std::runtime_error("detection failed"); });
    recognition.run_later([&] { order.push_back(2); });
    std::thread pass([&] {
      const int answered = recognition.run([&] {
        order.push_back(3);
        return 3;
      });
      EXPECT_EQ(answered, 3);
    });
    release.count_down();
    pass.join();
    recognition.run_later([&] { order.push_back(4); });
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace ferrowhistle::whisper
