#include "services/cleanup/sentence_words.h"

#include <algorithm>
#include <array>

#include "util/unicode_class.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr std::array<std::string_view, 23> kDeterminers{
    "a",  "an",   "the", "this", "that", "these", "those", "each",    "every",  "any",     "no",   "some",
    "my", "your", "his", "her",  "its",  "our",   "their", "another", "either", "neither", "whose"};

constexpr std::array<std::string_view, 50> kPrepositions{
    "about",  "above",  "across",  "after",   "against",    "along",   "alongside", "among", "around",  "at",
    "before", "behind", "below",   "beneath", "beside",     "between", "beyond",    "by",    "despite", "down",
    "during", "except", "for",     "from",    "in",         "inside",  "into",      "like",  "near",    "of",
    "off",    "on",     "onto",    "outside", "over",       "past",    "per",       "since", "through", "throughout",
    "to",     "toward", "towards", "under",   "underneath", "until",   "up",        "upon",  "with",    "within"};

constexpr std::array<std::string_view, 27> kAuxiliaries{"is",    "are",   "was",   "were",   "be",    "been",   "being",
                                                        "am",    "has",   "have",  "had",    "do",    "does",   "did",
                                                        "will",  "would", "can",   "could",  "shall", "should", "may",
                                                        "might", "must",  "isn't", "wasn't", "won't", "can't"};

constexpr std::array<std::string_view, 30> kOtherClosedWords{
    "and",  "or",    "but",   "nor", "so",   "yet",  "if",   "than", "because", "while",
    "when", "where", "which", "who", "whom", "what", "i",    "you",  "he",      "she",
    "it",   "we",    "they",  "me",  "him",  "us",   "them", "not",  "there",   "then"};

// Adverbs that finish a verb ("call back", "drove home"); never part of a name.
constexpr std::array<std::string_view, 6> kParticles{"back", "away", "out", "home", "ahead", "aside"};

constexpr std::array<std::string_view, 8> kTimeAdverbs{"today", "tomorrow", "yesterday", "tonight",
                                                       "now",   "again",    "later",     "soon"};

}  // namespace

bool is_determiner(std::string_view lower) { return text::contains_word(kDeterminers, lower); }
bool is_preposition(std::string_view lower) { return text::contains_word(kPrepositions, lower); }
bool is_auxiliary(std::string_view lower) { return text::contains_word(kAuxiliaries, lower); }
bool is_time_adverb(std::string_view lower) { return text::contains_word(kTimeAdverbs, lower); }

bool is_closed_class(std::string_view lower) {
  return is_determiner(lower) || is_preposition(lower) || is_auxiliary(lower) ||
         text::contains_word(kOtherClosedWords, lower) || text::contains_word(kParticles, lower);
}

bool is_possessive(std::string_view word) {
  return word.size() > 2 && (word.ends_with("'s") || word.ends_with("s'") || word.ends_with("\xE2\x80\x99s"));
}

bool is_count_word(std::string_view lower) {
  if (lower.empty()) return false;
  if (text::is_ascii_digit(lower.front())) {
    return std::ranges::all_of(lower, [](char c) { return text::is_ascii_digit(c) || c == ',' || c == '.'; });
  }
  constexpr std::array<std::string_view, 28> kNumbers{
      "one",    "two",    "three",    "four",     "five",    "six",     "seven",     "eight",    "nine",     "ten",
      "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty",
      "thirty", "forty",  "fifty",    "sixty",    "seventy", "eighty",  "ninety",    "hundred"};
  return text::contains_word(kNumbers, lower);
}

bool can_modify_noun(std::string_view lower) {
  if (is_closed_class(lower)) return false;
  const WordClasses c = word_classes(lower);
  return c.mainly_adjective;
}

bool continues_after_noun(std::string_view lower) {
  if (is_preposition(lower) || is_auxiliary(lower)) return true;
  if (is_closed_class(lower)) return false;
  const WordClasses c = word_classes(lower);
  // A past form carries it on even where it is also a noun ("left the house"); a plural opens a
  // line ("photos attached").
  return c.past_form || (c.verb_s_form && !c.plural && !c.mainly_noun);
}

}  // namespace ferrowhistle::cleanup
