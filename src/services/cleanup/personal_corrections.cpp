/*
 * Turns pairs of misheard and corrected text into lists of replacements and hands them to the
 * caseless replacement engine. Personal corrections arrive sorted and go through in one pass.
 * Dictionary pairs are split into two groups: the untrusted ones that pass the plausibility test
 * run first, and the trusted ones then run on their result. The plausibility test can be worked
 * out ahead, so that one checked list serves several takes.
 */
#include "services/cleanup/personal_corrections.h"

#include <algorithm>

#include "services/cleanup/replacement_batch.h"
#include "services/dictionary/plausibility.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {

// Lists are applied in order, so a longer phrase has to come before a shorter one inside it: "new
// roof" (8 characters) sorts ahead of "roof" (4) and is matched before "roof" can be rewritten.
// The tie-break on the text makes the order independent of how the pairs were read.
void sort_personal_corrections(std::vector<CorrectionPair>& pairs) {
  std::ranges::stable_sort(pairs, [](const CorrectionPair& a, const CorrectionPair& b) {
    const std::size_t a_chars = utf8::scalar_count(a.alternative);
    const std::size_t b_chars = utf8::scalar_count(b.alternative);
    if (a_chars != b_chars) return a_chars > b_chars;
    return a.alternative < b.alternative;
  });
}

std::string apply_personal_corrections(std::string_view text, const std::vector<CorrectionPair>& pairs,
                                       bool plausibility_filter) {
  std::vector<Replacement> replacements;
  replacements.reserve(pairs.size());
  for (const CorrectionPair& pair : pairs) {
    if (pair.alternative.empty()) continue;
    if (plausibility_filter && !dictionary::is_plausible_misrecognition(pair.alternative, pair.term)) continue;
    replacements.push_back({pair.alternative, pair.term});
  }
  return apply_caseless_in_order(text, replacements);
}

CheckedCorrections check_plausibility(std::vector<CorrectionPair> pairs) {
  CheckedCorrections checked;
  checked.plausible.reserve(pairs.size());
  for (const CorrectionPair& pair : pairs) {
    // Entry i answers for pair i, so a result is stored even for a pair with an empty alternative.
    checked.plausible.push_back(dictionary::is_plausible_misrecognition(pair.alternative, pair.term));
  }
  checked.pairs = std::move(pairs);
  return checked;
}

std::string apply_correction_pairs(std::string_view text, const std::vector<CorrectionPair>& pairs,
                                   const text::TextPairSet& trusted) {
  return apply_correction_pairs(text, check_plausibility(pairs), trusted);
}

std::string apply_correction_pairs(std::string_view text, const CheckedCorrections& pairs,
                                   const text::TextPairSet& trusted) {
  // The untrusted pairs that pass the filter, then the trusted ones, each group in order.
  std::vector<Replacement> checked;
  std::vector<Replacement> trusted_pairs;
  for (std::size_t i = 0; i < pairs.pairs.size(); ++i) {
    const CorrectionPair& pair = pairs.pairs[i];
    if (pair.alternative.empty()) continue;
    // Both sides are lowercased here, so a pair is found only if the set holds its entries
    // lowercased. An empty set skips that work.
    const bool is_trusted =
        !trusted.empty() &&
        trusted.contains(text::TextPairView(text::lowercase_full(pair.alternative), text::lowercase_full(pair.term)));
    if (is_trusted) {
      trusted_pairs.push_back({pair.alternative, pair.term});
    } else if (pairs.plausible[i]) {
      checked.push_back({pair.alternative, pair.term});
    }
  }
  return apply_caseless_in_order(apply_caseless_in_order(text, checked), trusted_pairs);
}

}  // namespace ferrowhistle::cleanup
