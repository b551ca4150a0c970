#pragma once
// Applying correction lists to a take through the whole-word replacement engine: the personal
// corrections learned from the user's edits, and the dictionary pairs split by trust.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "services/dictionary/correction_pairs.h"
#include "util/text_case.h"
#include "util/text_pairs.h"

namespace ferrowhistle::cleanup {

using dictionary::CorrectionPair;

// Longer misheard text first (in characters), equal lengths by the misheard bytes ascending.
void sort_personal_corrections(std::vector<CorrectionPair>& pairs);

// The personal corrections of the learning targets, read in order: each original whose `applies`
// flag is set gives (original as stored -> the target's `target`), the first spelling of an
// original (ignoring case) wins, and the list is sorted by sort_personal_corrections. The target
// state is not consulted. Targets are anything with `target` and `originals`, each original with
// `original` and `applies` (the correction-learning records).
template <class Targets>
std::vector<CorrectionPair> personal_corrections_from_targets(const Targets& targets) {
  std::vector<CorrectionPair> pairs;
  std::unordered_set<std::string> taken;
  for (const auto& target : targets) {
    for (const auto& original : target.originals) {
      if (!original.applies) continue;
      if (!taken.insert(text::lowercase_full(original.original)).second) continue;
      pairs.push_back({original.original, target.target});
    }
  }
  sort_personal_corrections(pairs);
  return pairs;
}

// Every pair in order, misheard text -> corrected text, whole words, ignoring case. With the
// plausibility filter on, a pair that does not look like a misrecognition of its target is skipped.
std::string apply_personal_corrections(std::string_view text, const std::vector<CorrectionPair>& pairs,
                                       bool plausibility_filter);

// Pairs with the plausibility test of each worked out once, for the takes that apply them.
struct CheckedCorrections {
  std::vector<CorrectionPair> pairs;
  std::vector<bool> plausible;  // dictionary::is_plausible_misrecognition of each pair
};
CheckedCorrections check_plausibility(std::vector<CorrectionPair> pairs);

// The dictionary pairs: those not in `trusted` (compared lowercased) first, with the plausibility
// filter; then the trusted ones without it. Each group keeps its order.
std::string apply_correction_pairs(std::string_view text, const std::vector<CorrectionPair>& pairs,
                                   const text::TextPairSet& trusted);
std::string apply_correction_pairs(std::string_view text, const CheckedCorrections& pairs,
                                   const text::TextPairSet& trusted);

}  // namespace ferrowhistle::cleanup
