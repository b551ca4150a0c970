#pragma once
// Words as runs of characters between White_Space. Texts are UTF-8; an invalid byte belongs to
// the word it sits in.
#include <algorithm>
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

// Whether the word is one of the list's, exactly.
inline bool contains_word(std::span<const std::string_view> list, std::string_view word) {
  return std::ranges::find(list, word) != list.end();
}

}  // namespace ferrowhistle::text
