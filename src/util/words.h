#pragma once
// Words as runs of characters between White_Space, and words as runs of letters and digits with
// their byte offsets. Texts are UTF-8; an invalid byte belongs to the white-space word it sits in.
#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::text {

// Maximal runs of non-White_Space characters, in order.
std::vector<std::string_view> split_words(std::string_view text);
// The words with one U+0020 between each two.
std::string join_words(const std::vector<std::string_view>& words);
std::string join_words(const std::vector<std::string>& words);

// The first / last white-space-separated word; empty when there is none.
std::string_view first_white_space_word(std::string_view text);
std::string_view last_white_space_word(std::string_view text);

// A word of the passes that look at a text word by word with byte offsets.
struct TextWord {
  std::string lower;      // full Unicode lowercase
  std::string_view text;  // as written
  std::size_t start = 0;  // byte offsets in the examined text
  std::size_t end = 0;
};

// Words start at a letter or digit (Unicode alphabetic or numeric) and run over letters, digits
// and the characters `joins` accepts (none without it); joining characters at a word's end do not
// belong to it. Everything else separates words.
std::vector<TextWord> collect_words(std::string_view text, bool (*joins)(char32_t) = nullptr);

// Whether the word is one of the list's, exactly.
inline bool contains_word(std::span<const std::string_view> list, std::string_view word) {
  return std::ranges::find(list, word) != list.end();
}

}  // namespace ferrowhistle::text
