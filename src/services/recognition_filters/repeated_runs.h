#pragma once
// Finding a run of words said again right after itself, on words already reduced to small ids.
#include <cstddef>
#include <optional>
#include <span>

namespace ferrowhistle::recognition_filters {

struct RepeatedRun {
  std::size_t start;   // where the second copy starts
  std::size_t length;  // words in one copy

  bool operator==(const RepeatedRun&) const = default;
};

// The first start (from word 5 on) where the `length` words before it come again right after it,
// for some length of 5 or more; at that start the longest such length.
std::optional<RepeatedRun> find_repeated_run(std::span<const std::size_t> ids);

// The same by trying every length at every start: the reference the fast form is checked against.
std::optional<RepeatedRun> find_repeated_run_by_length(std::span<const std::size_t> ids);

}  // namespace ferrowhistle::recognition_filters
