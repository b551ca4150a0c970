/*
 * Fills the edit distance table row by row, keeping only three rows, and gives up once the bound
 * is out of reach.
 */
#include "services/vocabulary/edit_distance.h"

#include <algorithm>
#include <vector>

namespace ferrowhistle::vocabulary {

std::optional<std::size_t> bounded_edit_distance(std::string_view a, std::string_view b, std::size_t bound) {
  const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > bound) return std::nullopt;
  if (b.empty()) return a.size();  // within the bound: the gap check passed

  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> cells(3 * width);
  std::size_t* before = cells.data();  // two rows back, for swaps
  std::size_t* prev = before + width;
  std::size_t* cur = prev + width;
  for (std::size_t j = 0; j < width; ++j) prev[j] = j;

  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    std::size_t row_min = cur[0];
    for (std::size_t j = 1; j < width; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      // "form" and "from": at i = j = 3 the swap costs before[1] + 1 = 1, where two substitutions
      // cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, before[j - 2] + 1);
      }
      cur[j] = best;
      row_min = std::min(row_min, best);
    }
    // Safe despite the swap looking two rows back: neighbouring row minimums differ by at most 1
    // upwards, so before + 1 also exceeds the bound.
    if (row_min > bound) return std::nullopt;
    std::swap(before, prev);
    std::swap(prev, cur);
  }
  const std::size_t distance = prev[b.size()];
  if (distance > bound) return std::nullopt;
  return distance;
}

}  // namespace ferrowhistle::vocabulary
