#pragma once
// Spoken punctuation and layout commands ("comma", "period", "new line", "open quote", "dash" ...)
// become the marks they name, except where the speaker used the word as an ordinary word
// ("the waiting period is over", "colon cancer", "the newline character").
#include <string>
#include <string_view>

namespace ferrowhistle::vocabulary {
class WordLists;
}

namespace ferrowhistle::cleanup {

// Replaces spoken marks and break commands, then runs the spoken formatting pass on the result.
// Never fails; an empty text gives an empty text. Uses the embedded English lexicon unless one is
// given (the formatting pass consults it).
std::string apply_spoken_punctuation(std::string_view text);
std::string apply_spoken_punctuation(std::string_view text, const vocabulary::WordLists& lexicon);

// Advances `cursor` until an entry equal to `word` byte for byte (case-sensitive); then answers
// true with the cursor just after that entry. Otherwise answers false with the cursor at `end`.
template <class Iterator>
bool match_next_word(Iterator& cursor, Iterator end, std::string_view word) {
  while (cursor != end) {
    const bool equal = std::string_view(*cursor) == word;
    ++cursor;
    if (equal) return true;
  }
  return false;
}

}  // namespace ferrowhistle::cleanup
