// is_real_word_token: whether a token of an edited transcript is a real word that correction
// learning must leave alone.
#include <string>

#include "services/vocabulary/word_lists.h"
#include "util/text_case.h"
#include "util/text_replace.h"
#include "util/trim.h"
#include "util/unicode_class.h"

namespace ferrowhistle::vocabulary {
namespace {

// Without apostrophes (' and U+2019), lowercased by the full Unicode mapping.
std::string fold_token(std::string_view text) {
  return text::lowercase_full(text::replace_char(text::replace_char(text, U'\u2019', ""), U'\'', ""));
}

bool has_compound_separator(std::string_view text) {
  return text.find_first_of("-./_") != std::string_view::npos || text.find("\u2010") != std::string_view::npos ||
         text.find("\u2011") != std::string_view::npos;
}

bool is_real_word(const WordLists& lists, std::string_view token) {
  const std::string_view trimmed = text::trim_to_alphanumeric(token);
  if (trimmed.empty()) return true;
  const std::string word = fold_token(trimmed);
  for (char c : word) {
    if (text::is_ascii_digit(c)) return true;
  }
  if (has_compound_separator(word)) {
    // Every run of ASCII letters and digits must itself be a real word (co-op, e-mail).
    std::size_t i = 0;
    while (i < word.size()) {
      while (i < word.size() && !text::is_ascii_letter(word[i]) && !text::is_ascii_digit(word[i])) ++i;
      const std::size_t begin = i;
      while (i < word.size() && (text::is_ascii_letter(word[i]) || text::is_ascii_digit(word[i]))) ++i;
      if (i > begin && !is_real_word(lists, std::string_view(word).substr(begin, i - begin))) {
        return false;
      }
    }
    return true;
  }
  for (char c : word) {
    if (!text::is_ascii_letter(c)) return false;
  }
  if (word.size() <= 2) return true;
  return lists.is_english_word(word);
}

}  // namespace

bool WordLists::is_real_word_token(std::string_view token) const { return is_real_word(*this, token); }

}  // namespace ferrowhistle::vocabulary
