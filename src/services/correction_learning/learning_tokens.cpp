/*
 * Cuts a text into pieces, strips each to its alphanumeric core and stores that beside its
 * lower-cased form, in text order: "Hello," becomes "Hello" with "hello".
 */
#include "services/correction_learning/learning_tokens.h"

#include "util/text_case.h"
#include "util/trim.h"
#include "util/words.h"

namespace ferrowhistle::correction_learning {

std::vector<LearningToken> tokenize_for_learning(std::string_view text) {
  std::vector<LearningToken> tokens;
  for (std::string_view piece : text::split_words(text)) {
    const std::string_view word = text::trim_to_alphanumeric(piece);
    if (word.empty()) continue;
    tokens.push_back({word, text::lowercase_full(word)});
  }
  return tokens;
}

}  // namespace ferrowhistle::correction_learning
