#pragma once
// Long work done a slice at a time, each slice holding a connection or a lock about as long as it
// should: the next slice's size from how long the last one took.
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace ferrowhistle::slice_size {

struct Bounds {
  std::int64_t fewest;
  std::int64_t most;
};

// `last` scaled by how far `took` missed `aim`, at most twice or half as many, so that one slow
// slice (the machine busy elsewhere) does not swing the size; then kept within `bounds`.
inline std::int64_t next(std::int64_t last, std::chrono::steady_clock::duration took,
                         std::chrono::steady_clock::duration aim, Bounds bounds) {
  const double ratio = std::chrono::duration<double>(aim) /
                       std::chrono::duration<double>(std::max(took, std::chrono::steady_clock::duration(1)));
  const auto scaled = static_cast<std::int64_t>(static_cast<double>(last) * std::clamp(ratio, 0.5, 2.0));
  return std::clamp(scaled, bounds.fewest, bounds.most);
}

}  // namespace ferrowhistle::slice_size
