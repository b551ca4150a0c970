#pragma once
// Learning targets: the texts the user keeps correcting recognised words to, with their progress.
// One target per corrected text (words joined with single spaces, case kept), built afresh from
// the correction candidates on every read.
//
// A target of ordinary words learns one misrecognition at a time, once that very correction was
// made three times in a row. A target holding a name or term (a word that is no real word) counts
// all its misrecognitions together; once they reach three it is learned, every misrecognition that
// is itself no real word applies at once, and the target gets a learned dictionary row.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::dictionary {

inline constexpr std::int64_t kLearningThreshold = 3;

struct LearnedOriginal {
  std::int64_t id = 0;  // the candidate's id
  std::string original;
  std::int64_t count = 0;
  bool safe_alone = false;  // no word of it is a real word, so replacing it alone is safe
  bool applies = false;     // original -> target is in force

  friend bool operator==(const LearnedOriginal&, const LearnedOriginal&) = default;
};

struct LearningTarget {
  std::string target;  // the corrected text, its words joined with single spaces, case kept
  std::int64_t count = 0;
  std::int64_t threshold = kLearningThreshold;
  std::string state;  // "learned", "pending" or "removed"
  bool by_total = false;
  std::vector<LearnedOriginal> originals;  // newest first
  std::string updated_at;

  friend bool operator==(const LearningTarget&, const LearningTarget&) = default;
};

// The white-space-separated words joined with single spaces.
std::string collapse_whitespace(std::string_view text);

// "learned-" and the target's white-space-separated words joined with single spaces.
std::string learned_term_id(std::string_view target);

// Whether any white-space-separated word of the target is no real word (a name, a term).
bool has_non_real_word(std::string_view target);

// Every learning target, the most recently corrected first. Reads the candidates, the learned
// tombstones, the learned rows the user edited or switched off, and the terms that exist only in
// switched-off sets.
database::Result<std::vector<LearningTarget>> list_learning_targets(database::Database& db);

// The learned id to tombstone when a term with this text is deleted: the first target that equals
// the term's words joined with single spaces byte for byte, is learned, and counts its
// misrecognitions together. None otherwise.
std::optional<std::string> learned_companion_id(std::string_view term, std::span<const LearningTarget> targets);

// [{target, count, threshold, state, by_total, originals: [{id, original, count, safe_alone,
// applies}], updated_at}, ...]
nlohmann::ordered_json learning_targets_json(std::span<const LearningTarget> targets);

// For the learning view: every target, under the database lock. Failures "Database not
// initialized" and "Failed to read learning: {}".
std::expected<std::vector<LearningTarget>, std::string> get_learning_progress(const DatabaseSlot& db_slot);

}  // namespace ferrowhistle::dictionary
