#pragma once
// Entries grouped by the length of their phonetic key, stored contiguously so that a search walks
// a few neighbouring lengths without chasing pointers.
#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace ferrowhistle::term_snap {

template <class Entry>
class KeyLengthBuckets {
 public:
  KeyLengthBuckets() = default;
  // Orders the entries by key length, keeping the given order within a length.
  explicit KeyLengthBuckets(std::vector<Entry> entries) : entries_(std::move(entries)) {
    const auto length = [](const Entry& e) { return e.key.size(); };
    // A table compiled in its final form comes ordered already.
    if (!std::ranges::is_sorted(entries_, {}, length)) std::ranges::stable_sort(entries_, {}, length);
    const std::size_t longest = entries_.empty() ? 0 : entries_.back().key.size();
    starts_.assign(longest + 2, 0);
    std::size_t at = 0;
    for (std::size_t length = 0; length <= longest + 1; ++length) {
      while (at < entries_.size() && entries_[at].key.size() < length) ++at;
      starts_[length] = at;
    }
  }

  // The entries whose key has exactly `length` codes (empty past the longest).
  std::span<const Entry> bucket(std::size_t length) const {
    if (length + 1 >= starts_.size()) return {};
    return std::span<const Entry>(entries_).subspan(starts_[length], starts_[length + 1] - starts_[length]);
  }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::vector<std::size_t> starts_;  // starts_[L]: first entry with a key of L codes or more
};

}  // namespace ferrowhistle::term_snap
