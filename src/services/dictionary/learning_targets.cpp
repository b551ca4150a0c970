#include "services/dictionary/learning_targets.h"

#include "services/dictionary/dictionary_terms.h"
#include "util/words.h"

namespace ferrowhistle::dictionary {

std::string learned_term_id(std::string_view target) {
  return std::string(kLearnedIdPrefix) + text::join_words(text::split_words(target));
}

database::Result<std::vector<LearningTarget>> list_learning_targets(database::Database&) {
  return std::vector<LearningTarget>{};
}

std::optional<std::string> learned_companion_id(std::string_view term, std::span<const LearningTarget> targets) {
  const std::string joined = text::join_words(text::split_words(term));
  for (const LearningTarget& target : targets) {
    if (target.target == joined && target.state == "learned" && target.by_total) return learned_term_id(joined);
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::dictionary
