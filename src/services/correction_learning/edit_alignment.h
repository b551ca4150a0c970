#pragma once
// Finding the short phrases an edit replaced: the two texts' words are aligned by their longest
// common subsequence (lower-case forms), and every changed run of one to three words on each side
// becomes a mined pair (original phrase -> corrected phrase).
#include <cstddef>
#include <span>
#include <vector>

#include "services/correction_learning/learning_tokens.h"
#include "services/dictionary/correction_pairs.h"
#include "util/text_pairs.h"

namespace ferrowhistle::correction_learning {

// alternative = the phrase as recognised, term = the phrase the user put in its place.
using MinedPair = dictionary::CorrectionPair;

// Beyond this many tokens on either side an edit is not aligned: the table would pass 64 MB.
inline constexpr std::size_t kMaxAlignedTokens = 4000;

// Adds at most one pair for one changed run: both sides of 1 to 3 tokens, joined with single
// spaces, differing when lower-cased, and not yet in seen (the lower-cased pairs of this edit).
void collect_changed_run(text::TextPairSet& seen, std::vector<MinedPair>& pairs,
                         std::span<const LearningToken> original, std::span<const LearningToken> corrected);

// The pairs of one edit in text order, without duplicates (judged lower-cased; the first keeps
// its case). None when either side has no token or more than kMaxAlignedTokens.
std::vector<MinedPair> mine_edit_pairs(std::span<const LearningToken> original, std::span<const LearningToken> edited);

}  // namespace ferrowhistle::correction_learning
