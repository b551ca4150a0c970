#pragma once
// Words for the passes that look at a take word by word with byte offsets (case repair,
// spelling mode).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::cleanup {

struct TextWord {
  std::string lower;      // full Unicode lowercase
  std::string_view text;  // as written
  std::size_t start = 0;  // byte offsets in the examined text
  std::size_t end = 0;
};

// Words start at a letter or digit (Unicode alphabetic or numeric) and run over letters, digits
// and the characters `joins` accepts; joining characters at a word's end do not belong to it.
// Everything else separates words.
std::vector<TextWord> collect_words(std::string_view text, bool (*joins)(char32_t));

}  // namespace ferrowhistle::cleanup
