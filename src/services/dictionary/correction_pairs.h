#pragma once
// The active dictionary as an ordered list of correction pairs (alternative -> term), which the
// clean-up chain applies to every recognised text.
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "services/database/records.h"

namespace ferrowhistle::dictionary {

// Both texts exactly as stored.
struct CorrectionPair {
  std::string alternative;
  std::string term;

  friend bool operator==(const CorrectionPair&, const CorrectionPair&) = default;
};

// Prompt terms first, then specialty "general" (ASCII case ignored), then the longer term (bytes),
// then term bytes ascending.
bool correction_row_order(const database::DictionaryTerm& a, const database::DictionaryTerm& b);

// Sorts the rows stably by correction_row_order and takes each row's alternatives in order,
// skipping an empty alternative, one more than five characters longer than its term, a mere
// fragment of a clearly longer term, one retired for the row's preloaded id, and one an earlier
// row already claimed (ignoring case).
std::vector<CorrectionPair> build_correction_pairs(std::vector<database::DictionaryTerm> rows);

// The retired alternatives of a stable id, or nullptr (retired_alternatives_of in the program).
using RetiredLookup = std::function<const std::unordered_set<std::string>*(std::string_view stable_id)>;
std::vector<CorrectionPair> build_correction_pairs(std::vector<database::DictionaryTerm> rows,
                                                   const RetiredLookup& retired_of);

// [[alternative, term], ...]
nlohmann::ordered_json correction_pairs_json(const std::vector<CorrectionPair>& pairs);

}  // namespace ferrowhistle::dictionary
