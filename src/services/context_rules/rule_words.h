#pragma once
// The word model of the context rules: words with byte offsets, their lowercase keys and the
// gaps between them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::context_rules {

struct RuleWord {
  std::string_view text;  // view into the text that was tokenised
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
};

// Maximal runs of letters, digits, numeric characters, "'", "-" and U+2019.
std::vector<RuleWord> tokenize_rule_words(std::string_view text);

// Like tokenize_rule_words, but "-" separates words and a "." between two ASCII digits joins
// them (12.5mg is one word).
std::vector<RuleWord> tokenize_dose_words(std::string_view text);

// Full Unicode lowercase, U+2019 written as "'".
std::string rule_key(std::string_view word);

bool key_in(std::string_view key, std::initializer_list<std::string_view> members);

template <std::size_t N>
bool key_in(std::string_view key, const std::array<std::string_view, N>& members) {
  return std::ranges::find(members, key) != members.end();
}

// The text between words i and i+1 (from the end of word i to the start of the next).
std::string_view gap_after(std::string_view text, const std::vector<RuleWord>& words, std::size_t i);

// Every character is U+0020 (an empty gap counts too).
bool is_spaces_only(std::string_view gap);

// Non-empty, and every character an ASCII digit or ".".
bool is_decimal_digits(std::string_view text);

// The text before pos, trailing whitespace removed, is empty or ends with "\n", "!", "." or "?".
bool is_sentence_start(std::string_view text, std::size_t pos);

}  // namespace ferrowhistle::context_rules
