/*
 * Flattens dictionary rows into an ordered list in which each alternative, compared in lowercase,
 * points to a single term. Rows are sorted by priority first, because the first row to claim an
 * alternative keeps it. The filters then drop alternatives that would make poor replacements, and
 * the result can be turned into JSON.
 */
#include "services/dictionary/correction_pairs.h"

#include <algorithm>
#include <unordered_set>

#include "services/dictionary/retired_corrections.h"
#include "services/dictionary/stable_ids.h"
#include "util/text_case.h"
#include "util/utf8.h"

namespace ferrowhistle::dictionary {
namespace {

using database::DictionaryTerm;

// An alternative this much longer than its term is an expansion, not a misrecognition.
constexpr std::size_t kMaxExtraChars = 5;
// A term this much longer than an alternative inside it would swallow ordinary text.
constexpr std::size_t kFragmentMargin = 2;

bool is_general(const DictionaryTerm& row) { return text::ascii_lowercase(row.specialty) == "general"; }

}  // namespace

// Each test decides only when the two rows differ in it. Rows equal in all four keep their
// incoming order through the stable sort.
bool correction_row_order(const DictionaryTerm& a, const DictionaryTerm& b) {
  if (a.use_in_prompt != b.use_in_prompt) return a.use_in_prompt;
  if (is_general(a) != is_general(b)) return is_general(a);
  if (a.term.size() != b.term.size()) return a.term.size() > b.term.size();
  return a.term < b.term;
}

std::vector<CorrectionPair> build_correction_pairs(std::vector<DictionaryTerm> rows) {
  return build_correction_pairs(std::move(rows), retired_alternatives_of);
}

std::vector<CorrectionPair> build_correction_pairs(std::vector<DictionaryTerm> rows, const RetiredLookup& retired_of) {
  std::stable_sort(rows.begin(), rows.end(), correction_row_order);
  std::vector<CorrectionPair> pairs;
  std::unordered_set<std::string> used;
  for (const DictionaryTerm& row : rows) {
    const std::size_t term_chars = utf8::scalar_count(row.term);
    const std::string lower_term = text::lowercase_full(row.term);
    // The lookup runs only for preloaded ids, and a null answer means nothing is retired. The set
    // has to hold lowercased texts, since it is searched with the lowercased alternative.
    const std::unordered_set<std::string>* retired = preloaded_edition_of(row.id) ? retired_of(row.id) : nullptr;
    for (const std::string& alternative : row.alternatives) {
      if (alternative.empty()) continue;
      const std::size_t chars = utf8::scalar_count(alternative);
      // For a term of 4 characters, an alternative of 9 passes and one of 10 is skipped.
      if (chars > term_chars + kMaxExtraChars) continue;
      std::string lower = text::lowercase_full(alternative);
      // For "Metformin" (9 characters), "form" (4) is skipped because 9 > 4 + 2 and the term
      // contains it. "metformi" (8) stays, as 9 is not above 10.
      if (term_chars > chars + kFragmentMargin && lower_term.find(lower) != std::string::npos) continue;
      if (retired != nullptr && retired->contains(lower)) continue;
      // Claiming comes last, so an alternative dropped by an earlier filter stays free for a later
      // row.
      if (!used.insert(std::move(lower)).second) continue;
      pairs.push_back({alternative, row.term});
    }
  }
  return pairs;
}

nlohmann::ordered_json correction_pairs_json(const std::vector<CorrectionPair>& pairs) {
  // Starting from array() makes an empty list come out as [], where a default-made value would be
  // null.
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for (const CorrectionPair& pair : pairs) json.push_back(nlohmann::ordered_json::array({pair.alternative, pair.term}));
  return json;
}

}  // namespace ferrowhistle::dictionary
