#pragma once
// The safety filter of every correction list (dictionary pairs, personal corrections, freshly
// learned pairs): no pair may turn a finding into its opposite, touch a common word that carries
// meaning on its own, or swap a word for a look-alike drug or term.
#include <string_view>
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

}  // namespace ferrowhistle::cleanup
