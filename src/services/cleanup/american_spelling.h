#pragma once
// British spellings in an English take become American ones, except where the user's own
// dictionary spells the word the British way.
#include <string>
#include <string_view>

#include "services/vocabulary/word_sets.h"

namespace ferrowhistle::cleanup {

// Words are runs of Unicode letters and digits (an apostrophe between two of them belongs to the
// word); each goes through lookup_american_spelling with whether it starts a sentence (the text's
// start, or after ".", "!", "?" or a line feed, looking through spaces, quotes and opening
// brackets). `term_set` holds the lowercased words of the user's own terms.
std::string americanize_spelling(std::string_view text, const vocabulary::WordSet& term_set);

// Appends `word` or its American form to `output` and empties `word`. A listed word that is not a
// term word is changed when it is all lower case (the table's spelling), all capitals of two or
// more characters (upper-cased), or capitalised at the start of a sentence; a capitalised word
// inside a sentence may be a name and stays.
void lookup_american_spelling(const vocabulary::WordSet& term_set, std::string& word, std::string& output,
                              bool at_sentence_start);

}  // namespace ferrowhistle::cleanup
