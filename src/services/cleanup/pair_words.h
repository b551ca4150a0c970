#pragma once
// Text helpers of the dictionary-pair filter: the forms in which a misheard text and its term
// are compared.
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::cleanup {

// The ASCII letters and digits of the text in order, letters lowercased; all else left out.
std::string squash_alnum_lower(std::string_view text);

// British and variant spellings folded together: every "oe" and "ae" becomes "e", then "our"
// "or", "tre" "ter", "ise" "ize", "yse" "yze", "ogue" "og", each over the previous result,
// anywhere in the text.
std::string fold_spelling_variants(std::string_view text);

// Both words are "v", "vs" or "versus" (exact bytes).
bool is_versus_form(std::string_view a, std::string_view b);

// The white-space-separated pieces of the text, each without leading and trailing characters
// other than ASCII letters and digits; empty pieces dropped; case kept.
std::vector<std::string> trimmed_words(std::string_view text);

// Two words (already lowercased) count as the same in a phrase: equal, both versus forms, equal
// after folding spelling variants, or at most half the longer length apart in edits.
bool words_agree(std::string_view a, std::string_view b);

// For lists of equal length: whether some aligned pair of words does not agree.
bool any_aligned_word_differs(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace ferrowhistle::cleanup
