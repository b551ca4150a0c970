#pragma once
// Punctuation by the part it plays between words, after the Unicode general categories and
// properties: what opens a pair and what closes one or ends a sentence.

namespace ferrowhistle::text {

// Opening brackets and opening quotes (general categories Ps and Pi): "(", "[", "«", "“".
bool is_opening_punctuation(char32_t c);
// What ends or splits a sentence or closes a pair: closing brackets and quotes (Pe, Pf) and the
// Terminal_Punctuation property (".", ",", ";", ":", "!", "?" and their forms in other scripts).
bool is_closing_punctuation(char32_t c);

}  // namespace ferrowhistle::text
