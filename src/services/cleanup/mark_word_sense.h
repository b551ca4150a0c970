#pragma once
// Is this mark word here a command or a word of the sentence? "the waiting period ended", "a red
// dot", "colon surgery" and "the missing comma" say the word; "the roof is old period", "wind slash
// hail" and "to colon subrogation" say the command. Each mark word has one row of rules, each rule
// a reading of the sentence's structure around it; any rule that finds the word decides.
#include <cstddef>
#include <string_view>

#include "services/cleanup/spoken_marks.h"

namespace ferrowhistle::cleanup {

enum class MarkWordSense {
  Command,  // write the mark
  Word,     // keep the word
};

// The sense of the phrase of `mark` that starts at `pos` in `text`.
MarkWordSense mark_word_sense(std::string_view text, std::size_t pos, const SpokenMark& mark);

}  // namespace ferrowhistle::cleanup
