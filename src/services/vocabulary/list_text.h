#pragma once
// Reading the line-per-word lists compiled into the program.
#include <cstddef>
#include <string_view>

#include "util/trim.h"

namespace ferrowhistle::vocabulary {

// Calls fn(std::string_view word) for each line of text, trimmed of surrounding white space;
// empty lines and lines whose first character is "#" (notes) are skipped.
template <class Fn>
void for_each_list_word(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    line = text::trim_white_space(line);
    if (line.empty() || line.front() == '#') continue;
    fn(line);
  }
}

// Upper bound of the number of words, for reserving.
inline std::size_t count_lines(std::string_view text) {
  std::size_t lines = 1;
  for (char c : text) lines += (c == '\n');
  return lines;
}

}  // namespace ferrowhistle::vocabulary
