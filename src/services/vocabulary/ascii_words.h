#pragma once
// The "words" of a term or phrase as the word lists see them: maximal runs of ASCII letters;
// every other byte (non-ASCII letters included) separates words.
#include <string_view>

#include "util/unicode_class.h"

namespace ferrowhistle::vocabulary {

// Calls fn(std::string_view run) for each run of ASCII letters of text, as written (not lowercased).
template <class Fn>
void for_each_ascii_word(std::string_view text, Fn&& fn) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !text::is_ascii_letter(text[i])) ++i;
    const std::size_t begin = i;
    while (i < text.size() && text::is_ascii_letter(text[i])) ++i;
    if (i > begin) fn(text.substr(begin, i - begin));
  }
}

}  // namespace ferrowhistle::vocabulary
