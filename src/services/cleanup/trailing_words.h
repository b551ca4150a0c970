#pragma once
// Words after a mark or break word that make it a noun of the sentence ("the period ends", "colon
// cancer", "a water line break in the wall"), shared by the sense of mark words and the reading of
// break commands. Words are passed lowercase.
#include <string_view>

namespace ferrowhistle::cleanup {

// A function word that goes on after a noun ("the period of", "the colon and"). "dash", "slash"
// and "hyphen" make no compound before one ("and slash or"), and after a spoken break one opens
// the next line ("new line from colon Mike Lee").
bool is_trailing_function_word(std::string_view lower);

// A function word as above, or a word the mark forms a noun with: a verb of a stretch of time
// ("the period ends") or a noun it compounds with ("colon cancer", "dash board"), plurals too.
bool is_trailing_noun_word(std::string_view lower);

}  // namespace ferrowhistle::cleanup
