#pragma once
// The last spacing and casing pass: no space before punctuation or around line breaks, the
// pronoun "I", known acronyms in capitals (English takes only), a capital at every sentence start
// and a full stop at the end of a longer text whose last line is a sentence.
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// Never fails; an empty text gives an empty text. Invalid UTF-8 comes out as U+FFFD.
std::string clean_punctuation_and_caps(std::string_view text, bool english);

// The closing rule: a trimmed text longer than 20 bytes that ends in a letter, a digit or "%" and
// whose last line is a sentence (not a list item, label line or signature line) takes a full stop.
bool needs_closing_full_stop(std::string_view text);

// Appends `word` to `output`, in its table form when it is a known acronym ("urls" -> "URLs"),
// and empties `word`.
void fix_acronym_case(std::string& word, std::string& output);

// Whether the word (punctuation at its ends ignored, ASCII case ignored) is one of the spoken
// number words that mark a quantity: one ... nineteen, twenty ... ninety, hundred, half,
// point.
bool parse_number_word(std::string_view word);

}  // namespace ferrowhistle::cleanup
