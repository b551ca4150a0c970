/*
 * Turns a user's edit into recorded correction pairs and lets the dictionary learn from them.
 * Pairs are mined and filtered without the database; recording, learning and reading the targets
 * then share one lock. A comparison of the dictionary state before and after learning decides
 * whether the recognition context is rebuilt, which happens once the lock is gone. A single
 * correction can also be recorded directly, with no learning step.
 */
#include "services/correction_learning/learn_from_edit.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "services/cleanup/unsafe_corrections.h"
#include "services/correction_learning/edit_alignment.h"
#include "services/database/correction_candidates.h"
#include "services/database/database_error.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/learned_terms.h"
#include "services/dictionary/learning_targets.h"
#include "services/dictionary/plausibility.h"
#include "services/dictionary/recognition_context.h"
#include "services/dictionary/term_input.h"
#include "util/text_case.h"
#include "util/text_limits.h"
#include "util/trim.h"

namespace ferrowhistle::correction_learning {
namespace {

using database::Database;
using dictionary::LearningTarget;

// A failed read becomes nullopt, so the comparison in learn_from_edit sees a change when just one
// of its two reads fails, and none when both do.
std::optional<dictionary::DictionaryState> try_read_state(Database& db) {
  auto state = dictionary::read_dictionary_state(db);
  return state ? std::optional(*state) : std::nullopt;
}

// The targets the pairs landed on, and how many of the pairs now apply.
void report_targets(const std::vector<MinedPair>& pairs, const std::vector<LearningTarget>& targets,
                    EditLearning& learning) {
  for (const MinedPair& pair : pairs) {
    const std::string key = dictionary::collapse_whitespace(pair.term);
    const auto target = std::ranges::find(targets, key, &LearningTarget::target);
    // A pair without a target stays in the recorded count but adds nothing to active or to the
    // list.
    if (target == targets.end()) continue;
    const std::string_view original = text::trim_white_space(pair.alternative);
    const bool active = std::ranges::any_of(target->originals, [&](const dictionary::LearnedOriginal& learned) {
      return learned.applies && text::ascii_iequals(learned.original, original);
    });
    if (active) ++learning.active;
    // Several originals may lead to one term. If "jon" and "jhon" were both corrected to "John",
    // the target is listed once, while active can rise by 2.
    if (std::ranges::find(learning.targets, key, &TouchedTarget::target) == learning.targets.end()) {
      learning.targets.push_back({target->target, target->state, target->count, target->threshold});
    }
  }
}

}  // namespace

// A returned text means refusal. The original is judged first, so its sentence wins when both
// sides fail.
std::optional<std::string> refuse_correction(std::string_view original, std::string_view corrected) {
  const text::StoredText rule{"A correction", dictionary::kMaxTermChars};
  if (auto refused = text::refuse_stored_text(text::trim_white_space(original), rule)) return refused;
  return text::refuse_stored_text(text::trim_white_space(corrected), rule);
}

std::vector<MinedPair> pairs_to_learn(std::string_view original, std::string_view edited) {
  const auto original_tokens = tokenize_for_learning(original);
  const auto edited_tokens = tokenize_for_learning(edited);
  std::vector<MinedPair> pairs = mine_edit_pairs(original_tokens, edited_tokens);
  // A refused pair is dropped silently here, so one overlong phrase does not fail the whole edit.
  std::erase_if(pairs, [](const MinedPair& pair) {
    return refuse_correction(pair.alternative, pair.term) ||
           !dictionary::is_plausible_misrecognition(pair.alternative, pair.term);
  });
  cleanup::drop_unsafe_corrections(pairs, "learned_corrections");
  return pairs;
}

std::expected<EditLearning, std::string> learn_from_edit(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                         std::string_view original, std::string_view edited) {
  const text::StoredText rule{"A transcription", kMaxEditChars, text::LineBreaks::Allowed};
  if (auto refused = text::refuse_stored_text(original, rule)) return std::unexpected(std::move(*refused));
  if (auto refused = text::refuse_stored_text(edited, rule)) return std::unexpected(std::move(*refused));
  // Mined before the lock is taken, so that aligning a long text does not keep other users of the
  // database waiting.
  const std::vector<MinedPair> pairs = pairs_to_learn(original, edited);
  EditLearning learning;
  std::optional<std::string> failure;
  bool dictionary_changed = false;
  {
    auto db = db_slot->lock();
    // Tested before the empty case, so a missing database is reported even when the edit teaches
    // nothing.
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    if (pairs.empty()) return learning;
    for (const MinedPair& pair : pairs) {
      // A failure here ends the call before the learning step. No transaction is opened in this
      // function, and pairs already recorded are not undone by it.
      if (auto recorded = database::record_correction_candidate(**db, pair.alternative, pair.term); !recorded) {
        return std::unexpected(fmt::format("Failed to record correction: {}", recorded.error().display()));
      }
      ++learning.recorded;
    }
    const auto before = try_read_state(**db);
    auto applied = dictionary::apply_learned_targets(**db);
    // Compared before the result of applying is looked at, so that rows changed by a step that
    // then failed still lead to a rebuild.
    dictionary_changed = before != try_read_state(**db);
    if (!applied) {
      // Kept rather than returned at once, because a return here would skip the rebuild below.
      failure = fmt::format("Failed to learn: {}", applied.error().display());
    } else if (auto targets = dictionary::list_learning_targets(**db); !targets) {
      failure = fmt::format("Failed to read learning: {}", targets.error().display());
    } else {
      report_targets(pairs, *targets, learning);
    }
  }
  // Also after a failed read: the learned rows were already committed, and an engine left with the
  // old prompt would go on recognising against a dictionary that no longer exists.
  if (dictionary_changed) dictionary::rebuild_recognition_context_after(db_slot, engine_slot, "Learning from an edit");
  // After a failure the caller gets the message alone; the counts gathered so far are dropped.
  if (failure) return std::unexpected(std::move(*failure));
  return learning;
}

std::expected<void, std::string> record_correction(const DatabaseSlot& db_slot, std::string_view original,
                                                   std::string_view corrected) {
  if (auto refused = refuse_correction(original, corrected)) return std::unexpected(std::move(*refused));
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  // The texts go on untrimmed, since record_correction_candidate trims them itself. Two sides
  // equal after trimming succeed without writing a row.
  if (auto recorded = database::record_correction_candidate(**db, original, corrected); !recorded) {
    return std::unexpected(fmt::format("Failed to record correction: {}", recorded.error().display()));
  }
  return {};
}

nlohmann::ordered_json edit_learning_json(const EditLearning& learning) {
  // Created as an array explicitly, so an edit with no targets answers [] and not null. The
  // ordered type keeps the keys in the order they are assigned.
  nlohmann::ordered_json targets = nlohmann::ordered_json::array();
  for (const TouchedTarget& target : learning.targets) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["target"] = target.target;
    entry["state"] = target.state;
    entry["count"] = target.count;
    entry["threshold"] = target.threshold;
    targets.push_back(std::move(entry));
  }
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["recorded"] = learning.recorded;
  answer["active"] = learning.active;
  answer["targets"] = std::move(targets);
  return answer;
}

}  // namespace ferrowhistle::correction_learning
