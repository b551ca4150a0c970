#include "services/recognition_filters/repeated_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ferrowhistle::recognition_filters {
namespace {

TEST(FindRepeatedRun, LongestCopyAtTheFirstStart) {
  struct Case {
    std::vector<std::size_t> ids;
    std::optional<RepeatedRun> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{1, 2, 3, 4}, std::nullopt},
      {{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, RepeatedRun{5, 5}},
      {{1, 2, 3, 4, 1, 2, 3, 4}, std::nullopt},
      {{9, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 7}, RepeatedRun{6, 5}},
      // Ten words said twice: the whole ten, not the first five of them.
      {{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4}, RepeatedRun{5, 5}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RepeatedRun{5, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_repeated_run(c.ids), c.expected);
    EXPECT_EQ(find_repeated_run_by_length(c.ids), c.expected);
  }
}

// Random word sequences over small vocabularies, with copied stretches pasted in, so that repeats
// of every length and overlapping candidates are common.
TEST(FindRepeatedRun, AgreesWithTryingEveryLength) {
  std::mt19937 rng(4242);
  const auto pick = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(rng);
  };
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::size_t> ids;
    const std::size_t vocabulary = pick(1, 8);
    const std::size_t n = pick(0, 60);
    while (ids.size() < n) {
      if (ids.size() >= 5 && pick(0, 3) == 0) {
        const std::size_t length = pick(1, ids.size());
        const std::size_t from = pick(0, ids.size() - length);
        for (std::size_t i = 0; i < length; ++i) ids.push_back(ids[from + i]);
      } else {
        ids.push_back(pick(0, vocabulary - 1));
      }
    }
    ASSERT_EQ(find_repeated_run(ids), find_repeated_run_by_length(ids)) << "round " << round;
  }
}

}  // namespace
}  // namespace ferrowhistle::recognition_filters
