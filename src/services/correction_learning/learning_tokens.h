#pragma once
// The words of a recognised or edited text as correction learning compares them: split at white
// space, with the punctuation around each word stripped.
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::correction_learning {

struct LearningToken {
  std::string_view text;  // the word as written, non-alphanumeric characters stripped from both ends
  std::string lower;      // full Unicode lower case of text
};

// Inner characters stay ("don't", "e-mail", "3.5"); a piece with nothing alphanumeric ("-", "...")
// is no token. The tokens view into text.
std::vector<LearningToken> tokenize_for_learning(std::string_view text);

}  // namespace ferrowhistle::correction_learning
