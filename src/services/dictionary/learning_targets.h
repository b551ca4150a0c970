#pragma once
// Learning targets: the texts the user keeps correcting recognised words to, with their progress.
// The dictionary reads them when a term is deleted, to tombstone the learned term of the same text.
//
// Correction learning itself is not part of this build: list_learning_targets is its seam and
// answers no targets until the learning fills it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/database.h"

namespace ferrowhistle::dictionary {

struct LearnedOriginal {
  std::int64_t id = 0;
  std::string original;
  std::int64_t count = 0;
  bool safe_alone = false;
  bool applies = false;

  friend bool operator==(const LearnedOriginal&, const LearnedOriginal&) = default;
};

struct LearningTarget {
  std::string target;  // the corrected text, its words joined with single spaces, case kept
  std::int64_t count = 0;
  std::int64_t threshold = 3;
  std::string state;  // "learned", "pending" or "removed"
  bool by_total = false;
  std::vector<LearnedOriginal> originals;
  std::string updated_at;

  friend bool operator==(const LearningTarget&, const LearningTarget&) = default;
};

// "learned-" and the target's white-space-separated words joined with single spaces.
std::string learned_term_id(std::string_view target);

// Every learning target. The seam of correction learning: no targets in this build.
database::Result<std::vector<LearningTarget>> list_learning_targets(database::Database& db);

// The learned id to tombstone when a term with this text is deleted: the first target that equals
// the term's words joined with single spaces byte for byte, is learned, and counts its
// misrecognitions together. None otherwise.
std::optional<std::string> learned_companion_id(std::string_view term, std::span<const LearningTarget> targets);

}  // namespace ferrowhistle::dictionary
