#pragma once
// The words dictated after a spoken shortcut's name, cut into tokens for filling its fields.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::expander {

struct FieldToken {
  std::string word;       // letters and digits of the core, lower case (B.P. -> bp, 98.6 -> 986)
  std::size_t start = 0;  // byte offsets of the core in the take
  std::size_t end = 0;
  bool sentence_end = false;
  bool clause_break = false;
  bool first_piece = false;  // of a hyphenated word split into pieces
  bool later_piece = false;

  bool begins_with_digit() const { return !word.empty() && word.front() >= '0' && word.front() <= '9'; }
};

// Tokens of text[begin, end) split at white space. glued_forms are the fields' labels written as one
// word, which split a label glued to its number ("pulse72") or hyphenated ("pulse-ox").
std::vector<FieldToken> field_tokens(std::string_view text, std::size_t begin, std::size_t end,
                                     std::span<const std::string> glued_forms);

}  // namespace ferrowhistle::expander
