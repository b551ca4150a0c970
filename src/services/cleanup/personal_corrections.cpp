#include "services/cleanup/personal_corrections.h"

#include <algorithm>

#include "services/cleanup/replacement_batch.h"
#include "services/dictionary/plausibility.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {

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

std::string apply_correction_pairs(std::string_view text, const std::vector<CorrectionPair>& pairs,
                                   const text::TextPairSet& trusted) {
  std::vector<CorrectionPair> checked;
  std::vector<CorrectionPair> trusted_pairs;
  for (const CorrectionPair& pair : pairs) {
    const bool is_trusted =
        !trusted.empty() &&
        trusted.contains(text::TextPairView(text::lowercase_full(pair.alternative), text::lowercase_full(pair.term)));
    (is_trusted ? trusted_pairs : checked).push_back(pair);
  }
  return apply_personal_corrections(apply_personal_corrections(text, checked, true), trusted_pairs, false);
}

}  // namespace ferrowhistle::cleanup
