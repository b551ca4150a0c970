/*
 * Tests a word set that is filled on the first query by asking a loader for the terms of each
 * category. The terms are split into lowercase words and merged, and a category that fails is
 * logged and left out. The loaders here are lambdas that record or delay the calls, which makes
 * the order, the number of loads and the sharing between threads visible.
 */
#include "services/vocabulary/preloaded_term_words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"

namespace ferrowhistle::vocabulary {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using TermTexts = std::expected<std::vector<std::string>, std::string>;

TEST(PreloadedTermWords, SkipFailedDictionaries) {
  ferrowhistle::testing::LogCapture log;
  std::vector<std::string> asked;
  PreloadedTermWords preloaded([&](std::string_view category) -> TermTexts {
    asked.emplace_back(category);
    if (category == "healthcare") return std::unexpected("broken");
    if (category == "insurance") return std::vector<std::string>{"Subrogation", "no-fault claim"};
    if (category == "legal") return std::vector<std::string>{"voir dire", "Caf\xC3\xA9 rule"};
    return std::vector<std::string>{};
  });
  EXPECT_FALSE(preloaded.built());
  // This first query runs the build. Terms split at spaces, hyphens and non-ASCII letters, so
  // "no-fault claim" gives three words and the accented term leaves "caf".
  EXPECT_THAT(preloaded.words(),
              UnorderedElementsAre("subrogation", "no", "fault", "claim", "voir", "dire", "caf", "rule"));
  EXPECT_TRUE(preloaded.built());
  EXPECT_THAT(asked, ElementsAre("legal", "healthcare", "finance", "insurance"));
  // The whole log is this one line: finance returned an empty list, which does not count as a
  // failure.
  EXPECT_EQ(log.text(), "Preloaded healthcare term words are missing: broken");
  EXPECT_TRUE(preloaded.contains("subrogation"));
  EXPECT_FALSE(preloaded.contains("Subrogation"));
}

TEST(PreloadedTermWords, WithoutALoaderEveryDictionaryIsMissing) {
  ferrowhistle::testing::LogCapture log;
  PreloadedTermWords preloaded{PreloadedTermLoader{}};
  EXPECT_FALSE(preloaded.contains("subrogation"));
  EXPECT_THAT(preloaded.words(), IsEmpty());
  // Two queries have run by now, yet the error is there once: a build with nothing loaded still
  // counts as done.
  EXPECT_EQ(log.count(spdlog::level::err, "Preloaded insurance term words are missing: no preloaded dictionary loader"),
            1);
  EXPECT_EQ(log.count(spdlog::level::err, "Preloaded legal term words are missing: no preloaded dictionary loader"), 1);
}

TEST(PreloadedTermWords, ConcurrentFirstCallersShareOneBuild) {
  constexpr int kThreads = 8;
  std::atomic<int> loads{0};
  std::atomic<int> asking{0};
  PreloadedTermWords preloaded([&](std::string_view) -> TermTexts {
    ++loads;
    // The first build holds on until every thread has asked, so they all meet it under way.
    while (asking.load() < kThreads) std::this_thread::yield();
    return std::vector<std::string>{"deductible"};
  });
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      // Must come before the query. The thread that builds waits in the loader for all eight
      // counts, its own included, and would otherwise wait forever.
      ++asking;
      if (!preloaded.contains("deductible")) ++wrong;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(loads.load(), 4);  // once per edition dictionary, not once per thread
}

}  // namespace
}  // namespace ferrowhistle::vocabulary
