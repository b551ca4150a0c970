#pragma once
// The safety filter of every correction list (dictionary pairs, personal corrections, freshly
// learned pairs): no pair may turn a finding into its opposite, touch a common word that carries
// meaning on its own, or swap a word for a look-alike drug or term.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "services/dictionary/correction_pairs.h"

namespace ferrowhistle::cleanup {

using dictionary::CorrectionPair;

// Whether the pair must never be applied. Both texts are compared trimmed and lowercased: empty or
// equal texts; hyper- against hypo- of the same word; a negation and its word; a protected single
// word as the misheard text; a blocked pair (either order).
bool is_unsafe_correction(const CorrectionPair& pair);

// Removes the unsafe pairs in place; the rest keep their order and texts. Each dropped pair is
// logged at debug level by its lengths only (never its texts), and the count at warn level, each
// line prefixed with `label`.
void drop_unsafe_corrections(std::vector<CorrectionPair>& pairs, std::string_view label);

// The same filter in two halves, for callers that keep a filtered list and repeat its log lines:
// the removed pairs by their lengths in characters (from, to), in list order, and the count kept.
struct UnsafeDrops {
  std::vector<std::pair<std::size_t, std::size_t>> lengths;
  std::size_t kept = 0;
};
UnsafeDrops take_unsafe_corrections(std::vector<CorrectionPair>& pairs);
void log_unsafe_drops(const UnsafeDrops& drops, std::string_view label);

}  // namespace ferrowhistle::cleanup
