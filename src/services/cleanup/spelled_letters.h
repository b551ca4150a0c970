#pragma once
// Finding the words a user spells letter by letter after the keyword "spell": "spell S M I T H",
// "spell sierra mike india tango hotel", "spell all caps N A S A", "spell M C cap D O N A L D".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/words.h"

namespace ferrowhistle::vocabulary {
class WordLists;
}

namespace ferrowhistle::cleanup {

// A maximal run of letters and digits; everything else (apostrophes and hyphens too) separates.
using SpellingWord = text::TextWord;

std::vector<SpellingWord> split_spelling_words(std::string_view text);

// One spelled sequence: text[start, end) (the keyword, any "cap" / "all caps" before it, the
// letters and possibly a full stop) is to be written as `word` followed by `trailing`.
struct SpelledSpan {
  std::string word;
  // Empty, or a spoken punctuation name the user spelled along with the word, with a space
  // before it and possibly an English word before that (" comma", " then comma").
  std::string trailing;
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const SpelledSpan&, const SpelledSpan&) = default;
};

// What may stand between two spelled letters: not empty, only tabs, spaces, ",", "-", ":", ";",
// U+2010 and U+2011, and "." when dots are allowed ("S. M. I. T. H.").
bool is_spelling_gap(std::string_view gap, bool dots_allowed = false);

// The letter a spelling-alphabet word stands for ("sierra" -> 's'), given the lowercase word.
std::optional<char> phonetic_letter(std::string_view lower);

// A word of 2 to 40 ASCII capitals ("SMITH"), as lowercase letters.
std::optional<std::string> parse_letter_run(std::string_view word);

// The spelled sequences of a text, in order and not overlapping. A "spell" followed by fewer than
// two letters, or only by the letters a and i, gives none. Expects valid UTF-8. Uses the embedded
// English lexicon unless one is given.
std::vector<SpelledSpan> spell_out_letters(std::string_view text);
std::vector<SpelledSpan> spell_out_letters(std::string_view text, const vocabulary::WordLists& lexicon);

}  // namespace ferrowhistle::cleanup
