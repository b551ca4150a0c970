/*
 * Keeps the results worked out for a take under one key at a time, with one mutex guarding them.
 * Writers switch to their key first, which discards what another key left, and readers with a
 * different key get nothing. Windows are appended in index order, so the list's size is the next
 * index wanted.
 */
#include "services/engine/take_ahead.h"

#include <cstring>

namespace ferrowhistle::engine {

std::uint64_t window_digest(std::span<const float> samples) {
  // FNV-1a over the samples' bytes, their count folded in first.
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix = [&hash](std::uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      // Takes the low byte first by shifting, so the order does not depend on the machine's byte
      // order.
      hash ^= (word >> (8 * i)) & 0xffU;
      hash *= kPrime;
    }
  };
  mix(samples.size());
  for (const float sample : samples) {
    std::uint32_t bits = 0;
    // Copies the bit pattern rather than the value: 0.0 and -0.0 compare equal as floats but give
    // different digests.
    std::memcpy(&bits, &sample, sizeof bits);
    mix(bits);
  }
  return hash;
}

void TakeAhead::adopt(const AheadKey& key) {
  if (key_ == key) return;
  key_ = key;
  language_.reset();
  windows_.clear();
  windows_closed_ = false;
}

std::optional<std::string> TakeAhead::language(const AheadKey& key) const {
  const std::lock_guard lock(mutex_);
  // Before anything is kept `key_` is empty and equals no key, so the answer is nothing.
  return key_ == key ? language_ : std::nullopt;
}

void TakeAhead::keep_language(const AheadKey& key, std::string code) {
  const std::lock_guard lock(mutex_);
  adopt(key);
  language_ = std::move(code);
}

std::vector<RecognisedWindow> TakeAhead::windows(const AheadKey& key) const {
  const std::lock_guard lock(mutex_);
  return key_ == key ? windows_ : std::vector<RecognisedWindow>{};
}

bool TakeAhead::wants_window(const AheadKey& key, std::size_t index) const {
  const std::lock_guard lock(mutex_);
  if (key_ != key) return index == 0 && !windows_closed_;
  return !windows_closed_ && index == windows_.size();
}

void TakeAhead::keep_window(const AheadKey& key, RecognisedWindow window) {
  const std::lock_guard lock(mutex_);
  adopt(key);
  // A repeated or skipped index is dropped silently: with windows 0 and 1 kept, only index 2 is
  // accepted.
  if (windows_closed_ || window.index != windows_.size()) return;
  windows_.push_back(std::move(window));
}

void TakeAhead::close_windows() {
  const std::lock_guard lock(mutex_);
  windows_closed_ = true;
}

}  // namespace ferrowhistle::engine
