/*
 * Splits, rejoins and lower-cases the words: " Tidal   Basin " gives "tidal basin".
 */
#include "services/dictionary/term_key.h"

#include "util/text_case.h"
#include "util/words.h"

namespace ferrowhistle::dictionary {

std::string term_key(std::string_view term) { return text::lowercase_full(text::join_words(text::split_words(term))); }

}  // namespace ferrowhistle::dictionary
