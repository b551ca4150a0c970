#pragma once
// Spoken formatting commands: "cap" before a word, "all caps" before a word, "caps on" ...
// "caps off" around a stretch, and "no space" (also "nospace", "-nospace", "-no-space") between
// two words. The same words occur in ordinary speech, so each command is taken only where its
// neighbours allow it.
#include <string>
#include <string_view>

namespace ferrowhistle::vocabulary {
class WordLists;
}

namespace ferrowhistle::cleanup {

// The formatting pass. Never fails; an empty text gives an empty text. Uses the embedded English
// lexicon unless one is given.
std::string apply_spoken_formatting(std::string_view text);
std::string apply_spoken_formatting(std::string_view text, const vocabulary::WordLists& lexicon);

// Splits run-together no-space forms ("nospace", "word-nospace", "wordnospace") into the two
// words "no space", which the formatting pass then executes.
std::string split_no_space_forms(std::string_view text);
std::string split_no_space_forms(std::string_view text, const vocabulary::WordLists& lexicon);

}  // namespace ferrowhistle::cleanup
