/*
 * Makes the two forms in which words are compared: one keeps letters of all scripts and inner
 * punctuation, the other just ASCII letters and digits.
 */
#include "services/recognition_filters/word_forms.h"

#include "util/text_case.h"
#include "util/unicode_class.h"

namespace ferrowhistle::recognition_filters {

std::string normalize_word(std::string_view word) {
  // Lowercased before trimming, because the mapping can depend on neighbouring characters.
  std::string lowered = text::lowercase_full(word);
  while (!lowered.empty() && is_word_trailing_punctuation(lowered.back())) lowered.pop_back();
  return lowered;
}

std::string alnum_word_key(std::string_view word) {
  std::string key;
  for (const char c : word) {
    // "Don't" gives "dont"; bytes of non-ASCII characters are left out.
    if (text::is_ascii_alnum(c)) key.push_back(text::ascii_lower(c));
  }
  return key;
}

}  // namespace ferrowhistle::recognition_filters
