/*
 * Works out from the stored correction candidates which corrected texts count as learned and which
 * of their misheard originals apply. list_learning_targets loads the candidates and three filters
 * (tombstones, overrides, terms held only by switched-off sets), groups the candidates by
 * collapsed corrected text and lets build_target judge each group. The learned id, built from the
 * same collapsed text, ties a target to its tombstone and its override, so grouping and lookup
 * must collapse white space alike. The remaining functions search finished targets, turn them into
 * JSON or fetch them under the database lock.
 */
#include "services/dictionary/learning_targets.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "services/database/database_error.h"
#include "services/database/json_fields.h"
#include "services/database/list_queries.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/vocabulary/word_tests.h"
#include "util/text_case.h"
#include "util/words.h"

namespace ferrowhistle::dictionary {
namespace {

using database::CorrectionCandidate;
using database::Database;
using database::Result;

using TextSet = std::unordered_set<std::string>;
// Learned id -> the lower-cased originals its row still allows.
using Overrides = std::unordered_map<std::string, TextSet>;

Result<TextSet> read_learned_tombstones(Database& db) {
  auto statement = db.prepare("SELECT id FROM dictionary_tombstones WHERE category = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, "learned"); !bound) return std::unexpected(bound.error());
  auto ids = database::read_text_column(*statement);
  if (!ids) return std::unexpected(ids.error());
  return TextSet(std::make_move_iterator(ids->begin()), std::make_move_iterator(ids->end()));
}

// Learned rows the user edited restrict their target to the originals they still list; a learned
// row in a switched-off set allows none.
Result<Overrides> read_learned_overrides(Database& db) {
  // The CASE turns a row outside the active sets into an empty list, whatever it stores. An
  // unedited row in an active set is left out, because it only mirrors the targets: if it
  // restricted them, a new original could never join it.
  static const std::string sql = fmt::format(
      "SELECT id, CASE WHEN {0} THEN alternatives ELSE '[]' END FROM dictionary "
      "WHERE id LIKE 'learned-%' AND (COALESCE(user_modified, 0) = 1 OR NOT {0})",
      database::kActiveSetFilter);
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  Overrides overrides;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return overrides;
    auto id = statement->text(0);
    if (!id) return std::unexpected(id.error());
    // Stays empty for NULL alternatives. An empty set forbids every original, whereas an id
    // missing from the map sets no limit.
    TextSet allowed;
    if (statement->column_type(1) != database::ColumnType::Null) {
      auto stored = statement->text(1);
      if (!stored) return std::unexpected(stored.error());
      for (const std::string& alternative : database::json_fields::lenient_string_list(*stored)) {
        allowed.insert(text::lowercase_full(alternative));
      }
    }
    overrides[std::move(*id)] = std::move(allowed);
  }
}

// Terms that exist only in switched-off sets.
Result<TextSet> read_inactive_terms(Database& db) {
  // EXCEPT compares the exact term text: a term found in both a switched-off and an active set
  // drops out here and so stays usable.
  static const std::string sql =
      fmt::format("SELECT term FROM dictionary WHERE NOT {0} EXCEPT SELECT term FROM dictionary WHERE {0}",
                  database::kActiveSetFilter);
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  auto terms = database::read_text_column(*statement);
  if (!terms) return std::unexpected(terms.error());
  return TextSet(std::make_move_iterator(terms->begin()), std::make_move_iterator(terms->end()));
}

bool is_safe_alone(std::string_view original) {
  // The empty test is needed because none_of is true for no words at all, which would pass a blank
  // original as replaceable.
  const auto words = text::split_words(original);
  return !words.empty() && std::ranges::none_of(words, vocabulary::is_real_word_token);
}

struct TargetContext {
  const TextSet& tombstones;
  const Overrides& overrides;
  const TextSet& inactive_terms;
};

// The group must not be empty, since its first candidate seeds highest and supplies updated_at.
LearningTarget build_target(const std::string& key, const std::vector<const CorrectionCandidate*>& group,
                            const TargetContext& context) {
  LearningTarget target;
  target.target = key;
  target.by_total = has_non_real_word(key);
  std::int64_t total = 0;
  std::int64_t highest = group.front()->occurrence_count;
  for (const CorrectionCandidate* candidate : group) {
    total += std::max<std::int64_t>(candidate->occurrence_count, 0);
    highest = std::max(highest, candidate->occurrence_count);
  }
  const std::string id = learned_term_id(key);
  const bool tombstoned = target.by_total && context.tombstones.contains(id);
  // For a key counted by total, counts 2 and 1 sum to 3 and reach the threshold, though neither
  // original does so alone; each then applies only if it is safe alone. For a key of real words
  // the same counts leave learned false, highest is 2 and the target stays pending. Overrides and
  // switched-off sets are not consulted here, so a target can be learned while none of its
  // originals applies.
  const bool learned = target.by_total && !tombstoned && total >= kLearningThreshold;
  const auto override_entry = context.overrides.find(id);
  const TextSet* allowed = override_entry == context.overrides.end() ? nullptr : &override_entry->second;
  const bool inactive = context.inactive_terms.contains(key);

  bool any_applies = false;
  for (const CorrectionCandidate* candidate : group) {
    LearnedOriginal original;
    original.id = candidate->id;
    original.original = candidate->original;
    original.count = candidate->occurrence_count;
    original.safe_alone = is_safe_alone(candidate->original);
    // A tombstone or a switched-off term blocks all originals of the target. An override also
    // binds an original that reached the threshold by itself; both sides are lower-cased, so Foo
    // matches a listed foo.
    original.applies = !tombstoned && !inactive &&
                       (candidate->occurrence_count >= kLearningThreshold || (original.safe_alone && learned)) &&
                       (allowed == nullptr || allowed->contains(text::lowercase_full(candidate->original)));
    any_applies = any_applies || original.applies;
    target.originals.push_back(std::move(original));
  }
  target.count = target.by_total ? total : highest;
  // Removed outranks learned. It needs by_total, so a target of real words never gets there; such
  // a target is learned through any_applies alone, and switching off the only sets that hold its
  // term turns it back to pending.
  target.state = tombstoned ? "removed" : (learned || any_applies) ? "learned" : "pending";
  target.updated_at = group.front()->updated_at;
  return target;
}

}  // namespace

std::string collapse_whitespace(std::string_view text) { return text::join_words(text::split_words(text)); }

std::string learned_term_id(std::string_view target) {
  return std::string(kLearnedIdPrefix) + collapse_whitespace(target);
}

bool has_non_real_word(std::string_view target) {
  return std::ranges::any_of(text::split_words(target),
                             [](std::string_view word) { return !vocabulary::is_real_word_token(word); });
}

Result<std::vector<LearningTarget>> list_learning_targets(Database& db) {
  auto candidates = database::list_correction_candidates(db);
  if (!candidates) return std::unexpected(candidates.error());
  auto tombstones = read_learned_tombstones(db);
  if (!tombstones) return std::unexpected(tombstones.error());
  auto overrides = read_learned_overrides(db);
  if (!overrides) return std::unexpected(overrides.error());
  auto inactive_terms = read_inactive_terms(db);
  if (!inactive_terms) return std::unexpected(inactive_terms.error());

  std::vector<std::string> order;
  // The map has no fixed order, so order records each key at its first candidate and the targets
  // come out in candidate order. The pointers refer into candidates, which must stay unchanged
  // until build_target has run.
  std::unordered_map<std::string, std::vector<const CorrectionCandidate*>> groups;
  for (const CorrectionCandidate& candidate : *candidates) {
    std::string key = collapse_whitespace(candidate.corrected);
    if (key.empty()) continue;
    auto [group, first] = groups.try_emplace(key);
    if (first) order.push_back(std::move(key));
    group->second.push_back(&candidate);
  }

  const TargetContext context{*tombstones, *overrides, *inactive_terms};
  std::vector<LearningTarget> targets;
  targets.reserve(order.size());
  for (const std::string& key : order) targets.push_back(build_target(key, groups.at(key), context));
  return targets;
}

std::optional<std::string> learned_companion_id(std::string_view term, std::span<const LearningTarget> targets) {
  const std::string joined = collapse_whitespace(term);
  for (const LearningTarget& target : targets) {
    // A target of real words gives no id, as build_target ignores tombstones for it.
    if (target.target == joined && target.state == "learned" && target.by_total) return learned_term_id(joined);
  }
  return std::nullopt;
}

nlohmann::ordered_json learning_targets_json(std::span<const LearningTarget> targets) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const LearningTarget& target : targets) {
    nlohmann::ordered_json originals = nlohmann::ordered_json::array();
    for (const LearnedOriginal& original : target.originals) {
      nlohmann::ordered_json entry = nlohmann::ordered_json::object();
      entry["id"] = original.id;
      entry["original"] = original.original;
      entry["count"] = original.count;
      entry["safe_alone"] = original.safe_alone;
      entry["applies"] = original.applies;
      originals.push_back(std::move(entry));
    }
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["target"] = target.target;
    entry["count"] = target.count;
    entry["threshold"] = target.threshold;
    entry["state"] = target.state;
    entry["by_total"] = target.by_total;
    entry["originals"] = std::move(originals);
    entry["updated_at"] = target.updated_at;
    list.push_back(std::move(entry));
  }
  return list;
}

std::expected<std::vector<LearningTarget>, std::string> get_learning_progress(const DatabaseSlot& db_slot) {
  // The guard lives until the function returns, so all the reads behind the list happen under one
  // lock.
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto targets = list_learning_targets(**db);
  if (!targets) return std::unexpected(fmt::format("Failed to read learning: {}", targets.error().display()));
  return std::move(*targets);
}

}  // namespace ferrowhistle::dictionary
