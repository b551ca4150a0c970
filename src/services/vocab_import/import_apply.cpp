/*
 * Carries out a reviewed import. apply_import_review checks that the review is still the current
 * one, classifies its rows against the dictionary as it is now, has plan_import_candidates turn
 * rows and choices into candidates and counts, and then writes the candidates by merging (own
 * export) or inserting (other formats). Review and database stay locked from the check to the last
 * count, and the review ends only on success. Refreshing the recognition context and notifying the
 * shell follow once both locks are released.
 */
#include "services/vocab_import/import_apply.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "core/log.h"
#include "services/database/database_error.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/recognition_context.h"
#include "services/dictionary/vocab_sets.h"
#include "services/vocab_import/import_insert.h"
#include "services/vocab_import/import_preview.h"
#include "services/vocab_import/term_merge.h"
#include "services/whisper/prompt_term_queries.h"
#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::vocab_import {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::vocab_import"};

// A repeated row's alternatives go to its first occurrence's candidate, unless the candidate
// already has them (any case), they are its term, or (outside the own export) it is full.
void fold_alternatives(database::DictionaryTerm& candidate, const std::vector<std::string>& alternatives,
                       bool own_export) {
  for (const std::string& alternative : alternatives) {
    // The size is tested anew for each alternative, as the list may fill up during this loop.
    if (!own_export && candidate.alternatives.size() >= kMaxAlternatives) continue;
    if (text::ascii_iequals(alternative, candidate.term)) continue;
    const std::string lowered = text::lowercase_full(alternative);
    // The search includes what this loop has just added, so an alternative repeated within one row
    // goes in once.
    const bool present = std::ranges::any_of(
        candidate.alternatives, [&](const std::string& existing) { return text::lowercase_full(existing) == lowered; });
    if (!present) candidate.alternatives.push_back(alternative);
  }
}

std::expected<std::string, std::string> apply_chosen_set(const ImportReview& review,
                                                         const std::optional<std::string>& set) {
  // An empty string stands for no set. An own export ignores the choice, so its rows keep the sets
  // they carry.
  if (review.is_own_export() || !set) return std::string();
  const std::string_view trimmed = text::trim_white_space(*set);
  if (trimmed.empty()) return std::string();
  return dictionary::validate_vocab_set_name(trimmed);
}

std::uint64_t count_prompt_terms(database::Database& db) {
  auto terms = whisper::load_prompt_terms(db);
  // By now the import is written, so a failed load gives a count of 0 and not an error.
  if (!terms) return 0;
  return static_cast<std::uint64_t>(
      std::ranges::count_if(*terms, [](const database::DictionaryTerm& term) { return term.use_in_prompt; }));
}

}  // namespace

nlohmann::ordered_json apply_result_json(const ApplyResult& result) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["added"] = result.added;
  json["merged"] = result.merged;
  json["already"] = result.already;
  json["duplicates"] = result.duplicates;
  json["deleted_skipped"] = result.deleted_skipped;
  json["restored"] = result.restored;
  json["unticked"] = result.unticked;
  json["invalid"] = result.invalid;
  json["sets_created"] = result.sets_created;
  json["prompt_terms"] = result.prompt_terms;
  return json;
}

// Row ids are indexes into parsed.rows, and classified must hold one entry for each row in the
// same order. Example: row 0 is new but excluded, row 1 repeats it and row 2 exists already.
// Outside the own export this counts one unticked, one duplicate and one already, and gives no
// candidates.
ApplyPlan plan_import_candidates(const ParsedWordList& parsed, const std::vector<ClassifiedRow>& classified,
                                 const ImportChoice& choice, const std::string& chosen_set) {
  const bool own_export = parsed.format == WordListFormat::FerrowhistleExport;
  const std::unordered_set<std::uint64_t> only =
      choice.only ? std::unordered_set<std::uint64_t>(choice.only->begin(), choice.only->end())
                  : std::unordered_set<std::uint64_t>();
  const std::unordered_set<std::uint64_t> excluded(choice.excluded.begin(), choice.excluded.end());

  ApplyPlan plan;
  ApplyResult& counts = plan.counts;
  // Holds positions and not pointers, since candidates may move in memory as it grows. A row that
  // gave no candidate stays empty.
  std::vector<std::optional<std::size_t>> candidate_of_row(parsed.rows.size());
  for (std::size_t id = 0; id < parsed.rows.size(); ++id) {
    const ImportRow& row = parsed.rows[id];
    const ClassifiedRow& entry = classified[id];
    // Duplicates are settled before the ticks are looked at, so their own tick has no effect. If
    // the first occurrence was left out, the repeated row's alternatives are left out with it.
    if (entry.status == ImportRowStatus::Duplicate) {
      ++counts.duplicates;
      if (entry.first_row && candidate_of_row[*entry.first_row]) {
        fold_alternatives(plan.candidates[*candidate_of_row[*entry.first_row]], row.alternatives, own_export);
      }
      continue;
    }
    // In an own export existing terms go on as candidates, because the merge may still add to
    // them.
    if (entry.status == ImportRowStatus::Existing && !own_export) {
      ++counts.already;
      continue;
    }
    // When only is given it decides alone, and an empty list ticks nothing; excluded counts only
    // without it.
    const bool ticked = choice.only ? only.contains(id) : !excluded.contains(id);
    if (!ticked) {
      ++counts.unticked;
      continue;
    }
    const bool deleted = entry.status == ImportRowStatus::Deleted;
    if (deleted && !choice.restore_deleted) {
      ++counts.deleted_skipped;
      continue;
    }
    database::DictionaryTerm candidate =
        dictionary::new_dictionary_term(row.term, row.alternatives, row.category.value_or(choice.category),
                                        row.use_in_prompt.value_or(choice.use_in_prompt));
    candidate.vocab_set = row.vocab_set.value_or(chosen_set);
    candidate_of_row[id] = plan.candidates.size();
    plan.candidates.push_back(std::move(candidate));
    if (deleted) ++counts.restored;
  }
  return plan;
}

std::expected<ApplyResult, std::string> apply_import_review(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                            platform::Shell& shell, ImportReviewSlot& slot,
                                                            const ImportChoice& choice) {
  ApplyResult result;
  {
    // The review is locked before the database; code that needs both must keep this order, or the
    // two could wait for each other.
    auto reviews = slot.reviews().lock();
    // The token ties the choice to one review, so a choice made for an earlier one is not applied
    // to its successor.
    if (!reviews->has_value() || (*reviews)->token() != choice.token) {
      return std::unexpected(std::string(kReviewEndedMessage));
    }
    ImportReview& review = **reviews;
    {
      auto db = db_slot->lock();
      if (!*db) return std::unexpected(std::string(database::kNotInitialized));
      // The snapshot is read under the same lock as the writes, so the classification still holds
      // when they run.
      auto snapshot = load_import_snapshot(**db);
      if (!snapshot) return std::unexpected(std::move(snapshot.error()));
      if (!is_known_category(choice.category)) return std::unexpected(std::string(kChooseCategoryMessage));
      auto chosen_set = apply_chosen_set(review, choice.set);
      if (!chosen_set) return std::unexpected(std::move(chosen_set.error()));

      const auto classified =
          classify_import_rows(review.parsed().rows, *chosen_set, *snapshot, review.is_own_export());
      ApplyPlan plan = plan_import_candidates(review.parsed(), classified, choice, *chosen_set);
      result = plan.counts;

      if (review.is_own_export()) {
        auto merged = merge_terms_into_dictionary(**db, plan.candidates);
        if (!merged) return std::unexpected(fmt::format("Failed to import terms: {}", merged.error().display()));
        result.added = merged->added;
        result.merged = merged->merged;
        // Added to the plan's count, which covers rows dropped before the database was asked.
        result.already += merged->unchanged;
        result.invalid = merged->invalid;
      } else {
        auto inserted = insert_import_rows(**db, plan.candidates);
        if (!inserted) return std::unexpected(fmt::format("Failed to import terms: {}", inserted.error().display()));
        result.added = inserted->added;
        result.already += inserted->already;
        result.invalid = inserted->invalid;
        result.sets_created = std::move(inserted->sets_created);
      }
      result.prompt_terms = count_prompt_terms(**db);
    }
    // The error returns above leave the review in place, so the same token can be tried again, for
    // instance with another category. The reference review is invalid from here on.
    reviews->reset();
  }

  // This call is given the database slot itself, so it comes after the lock is released. The terms
  // are stored by now, so a failure is only logged.
  if (auto rebuilt = dictionary::rebuild_recognition_context(db_slot, engine_slot); !rebuilt) {
    kLog.warn("Vocabulary import: recognition context refresh failed: {}", rebuilt.error());
  }
  dictionary::notify_vocab_sets_changed(shell);
  kLog.info("Vocabulary import: added {}, merged {}, already {}, duplicates {}, restored {}, unticked {}", result.added,
            result.merged, result.already, result.duplicates, result.restored, result.unticked);
  return result;
}

}  // namespace ferrowhistle::vocab_import
