#pragma once
// Applying the open import review: the rows the user ticked, checked again against the dictionary
// as it is now, repeated rows folded into their first occurrence, stored in one transaction.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/database/records.h"
#include "services/vocab_import/import_review.h"
#include "services/vocab_import/import_review_slot.h"

namespace ferrowhistle::vocab_import {

inline constexpr std::string_view kChooseCategoryMessage = "Choose a category.";

struct ImportChoice {
  std::string token{};
  std::string category{};
  std::optional<std::string> set{};
  bool use_in_prompt = true;
  bool restore_deleted = false;
  std::vector<std::uint64_t> excluded{};
  std::optional<std::vector<std::uint64_t>> only{};  // when present, exactly the ticked rows
};

struct ApplyResult {
  std::uint64_t added = 0;
  std::uint64_t merged = 0;
  std::uint64_t already = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t deleted_skipped = 0;
  std::uint64_t restored = 0;
  std::uint64_t unticked = 0;
  std::uint64_t invalid = 0;
  std::vector<std::string> sets_created;
  std::uint64_t prompt_terms = 0;
};
nlohmann::ordered_json apply_result_json(const ApplyResult& result);

// The walk over the classified rows: counts, and the candidates to store (with their row ids).
struct ApplyPlan {
  std::vector<database::DictionaryTerm> candidates;
  ApplyResult counts;  // duplicates, already (existing rows), unticked, deleted_skipped, restored
};
ApplyPlan plan_import_candidates(const ParsedWordList& parsed, const std::vector<ClassifiedRow>& classified,
                                 const ImportChoice& choice, const std::string& chosen_set);

// Holds the review slot, then the database, through classification and storing; ends the review
// only when everything is stored. Afterwards rebuilds the recognition context and tells the pages.
std::expected<ApplyResult, std::string> apply_import_review(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                            platform::Shell& shell, ImportReviewSlot& slot,
                                                            const ImportChoice& choice);

}  // namespace ferrowhistle::vocab_import
