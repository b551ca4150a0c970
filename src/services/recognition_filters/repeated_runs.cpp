#include "services/recognition_filters/repeated_runs.h"

#include <algorithm>
#include <vector>

namespace ferrowhistle::recognition_filters {
namespace {

constexpr std::size_t kShortest = 5;

bool same(std::span<const std::size_t> ids, std::size_t a, std::size_t b, std::size_t length) {
  return std::equal(ids.begin() + a, ids.begin() + a + length, ids.begin() + b);
}

}  // namespace

// A copy of length L before start s begins where the word at s was said before, so only those
// earlier places are tried, farthest (longest copy) first.
std::optional<RepeatedRun> find_repeated_run(std::span<const std::size_t> ids) {
  const std::size_t n = ids.size();
  std::vector<std::vector<std::size_t>> places;
  for (std::size_t i = 0; i < n; ++i) {
    if (ids[i] >= places.size()) places.resize(ids[i] + 1);
    places[ids[i]].push_back(i);
  }
  for (std::size_t s = kShortest; s < n; ++s) {
    const std::vector<std::size_t>& earlier = places[ids[s]];
    const std::size_t farthest = s - std::min(s, n - s);
    for (auto it = std::ranges::lower_bound(earlier, farthest); it != earlier.end() && *it + kShortest <= s; ++it) {
      if (same(ids, s, *it, s - *it)) return RepeatedRun{s, s - *it};
    }
  }
  return std::nullopt;
}

std::optional<RepeatedRun> find_repeated_run_by_length(std::span<const std::size_t> ids) {
  const std::size_t n = ids.size();
  for (std::size_t s = kShortest; s < n; ++s) {
    for (std::size_t length = std::min(s, n - s); length >= kShortest; --length) {
      if (same(ids, s, s - length, length)) return RepeatedRun{s, length};
    }
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::recognition_filters
