/*
 * Sorts single words into grammatical groups so that other code can judge where a phrase, clause
 * or sentence begins or goes on. The small tests look a word up in fixed lists, and the broader
 * ones combine them; two also ask word_classes about words outside the closed lists. The lists
 * overlap, so one word can pass several tests, and the order in which a caller asks decides which
 * reading wins. List entries are lowercase, so a word has to be lowercased before it is looked up.
 * Nothing here keeps state between calls.
 */
#include "services/cleanup/sentence_words.h"

#include <algorithm>
#include <array>

#include "util/unicode_class.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

// The size is written out in each of these arrays: an extra word without a larger size does not
// compile, and a size too large leaves empty entries at the end. "her" stands here and not among
// the pronouns, so is_pronoun is false for it.
constexpr std::array<std::string_view, 23> kDeterminers{
    "a",  "an",   "the", "this", "that", "these", "those", "each",    "every",  "any",     "no",   "some",
    "my", "your", "his", "her",  "its",  "our",   "their", "another", "either", "neither", "whose"};

// "after", "before", "until" and "since" are kept here and not among the conjunctions, so
// opens_clause is false for them.
constexpr std::array<std::string_view, 55> kPrepositions{
    "about",   "above",      "across", "after",  "against", "along",  "alongside",  "among",  "around", "as",
    "at",      "before",     "behind", "below",  "beneath", "beside", "between",    "beyond", "by",     "despite",
    "down",    "during",     "except", "for",    "from",    "in",     "inside",     "into",   "like",   "near",
    "of",      "off",        "on",     "onto",   "outside", "over",   "past",       "per",    "plus",   "since",
    "through", "throughout", "to",     "toward", "towards", "under",  "underneath", "until",  "up",     "upon",
    "versus",  "via",        "vs",     "with",   "within"};

constexpr std::array<std::string_view, 27> kAuxiliaries{"is",    "are",   "was",   "were",   "be",    "been",   "being",
                                                        "am",    "has",   "have",  "had",    "do",    "does",   "did",
                                                        "will",  "would", "can",   "could",  "shall", "should", "may",
                                                        "might", "must",  "isn't", "wasn't", "won't", "can't"};

constexpr std::array<std::string_view, 11> kPronouns{"i",    "you", "he",  "she", "it",  "we",
                                                     "they", "me",  "him", "us",  "them"};

constexpr std::array<std::string_view, 12> kConjunctions{"and", "or",   "but",     "nor",   "so",   "yet",
                                                         "if",  "than", "because", "while", "when", "where"};

constexpr std::array<std::string_view, 7> kOtherClosedWords{"which", "who", "whom", "what", "not", "there", "then"};

// Not part of the closed class: is_closed_class("first") is false, while opens_noun_phrase accepts
// it.
constexpr std::array<std::string_view, 4> kOrdinals{"first", "second", "third", "last"};

// Determiners that can end a phrase: "this", "her", "no", "which" ...
constexpr std::array<std::string_view, 12> kDeterminersStandingAlone{
    "this", "that", "these", "those", "any", "no", "some", "his", "her", "either", "neither", "whose"};

// Adjectives that say which or how long, and so open a noun phrase as a determiner does.
constexpr std::array<std::string_view, 9> kLimitingAdjectives{"same",  "whole",   "entire", "short",    "long",
                                                              "given", "certain", "such",   "specified"};

// Each of these is in kPrepositions too, so a caller that tells the two apart has to ask
// is_time_preposition first.
constexpr std::array<std::string_view, 9> kTimePrepositions{"during", "within", "throughout", "after", "before",
                                                            "until",  "in",     "over",       "since"};

// Beside the conjunctions: "who", "that", "not", "instead" open a clause after a comma.
constexpr std::array<std::string_view, 6> kClauseOpeners{"who", "which", "that", "not", "rather", "instead"};

// Beside the determiners and pronouns: words a sentence starts with.
constexpr std::array<std::string_view, 8> kSentenceStarters{"please", "there", "then",   "so",
                                                            "but",    "also",  "thanks", "thank"};

// Adverbs that finish a verb ("call back", "drove home"); never part of a name.
constexpr std::array<std::string_view, 6> kParticles{"back", "away", "out", "home", "ahead", "aside"};

// The words a spoken count is made of.
constexpr std::array<std::string_view, 28> kNumberWords{
    "one",    "two",    "three",    "four",     "five",    "six",     "seven",     "eight",    "nine",     "ten",
    "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty",
    "thirty", "forty",  "fifty",    "sixty",    "seventy", "eighty",  "ninety",    "hundred"};

constexpr std::array<std::string_view, 8> kTimeAdverbs{"today", "tomorrow", "yesterday", "tonight",
                                                       "now",   "again",    "later",     "soon"};

}  // namespace

bool is_determiner(std::string_view lower) { return text::contains_word(kDeterminers, lower); }
bool is_preposition(std::string_view lower) { return text::contains_word(kPrepositions, lower); }
bool is_auxiliary(std::string_view lower) { return text::contains_word(kAuxiliaries, lower); }
bool is_pronoun(std::string_view lower) { return text::contains_word(kPronouns, lower); }
bool is_conjunction(std::string_view lower) { return text::contains_word(kConjunctions, lower); }
bool is_ordinal(std::string_view lower) { return text::contains_word(kOrdinals, lower); }
bool is_time_adverb(std::string_view lower) { return text::contains_word(kTimeAdverbs, lower); }
bool is_time_preposition(std::string_view lower) { return text::contains_word(kTimePrepositions, lower); }

// Ordinals, limiting adjectives, number words and time adverbs stay outside, so "first", "same",
// "ten" and "today" give false.
bool is_closed_class(std::string_view lower) {
  return is_determiner(lower) || is_preposition(lower) || is_auxiliary(lower) || is_pronoun(lower) ||
         is_conjunction(lower) || text::contains_word(kOtherClosedWords, lower) ||
         text::contains_word(kParticles, lower);
}

// True for "the", "my" or "every", which cannot end a phrase; false for "this" or "her", which
// can, as in "call her".
bool needs_a_noun(std::string_view lower) {
  return is_determiner(lower) && !text::contains_word(kDeterminersStandingAlone, lower);
}

// "one", "which" and "what" are named here because none of the three lists holds them.
bool opens_noun_phrase(std::string_view lower) {
  return is_determiner(lower) || is_ordinal(lower) || text::contains_word(kLimitingAdjectives, lower) ||
         lower == "one" || lower == "which" || lower == "what";
}

bool opens_clause(std::string_view lower) {
  return is_conjunction(lower) || text::contains_word(kClauseOpeners, lower);
}

bool opens_sentence(std::string_view lower) {
  return is_determiner(lower) || is_pronoun(lower) || text::contains_word(kSentenceStarters, lower);
}

// Only one final "s" is taken off: with "day" listed, "days" matches, but a plural formed any
// other way needs its own entry. The length check keeps a lone "s" from being looked up as an
// empty word.
bool listed_or_plural(std::span<const std::string_view> list, std::string_view lower) {
  if (text::contains_word(list, lower)) return true;
  return lower.size() > 1 && lower.back() == 's' && text::contains_word(list, lower.substr(0, lower.size() - 1));
}

// "a", "an" and "each" are determiners as well, so this says what the word can do after an amount
// ("twice a day"), not that it does.
bool makes_a_rate(std::string_view lower) { return lower == "per" || lower == "a" || lower == "an" || lower == "each"; }

// Goes by the ending alone, so "it's" passes like "driver's". The last form is the typographic
// apostrophe, three bytes in UTF-8, followed by "s".
bool is_possessive(std::string_view word) {
  return word.size() > 2 && (word.ends_with("'s") || word.ends_with("s'") || word.ends_with("\xE2\x80\x99s"));
}

bool is_number_word(std::string_view lower) { return text::contains_word(kNumberWords, lower); }

bool is_count_word(std::string_view lower) {
  // front() below must not be called on an empty word.
  if (lower.empty()) return false;
  if (text::is_ascii_digit(lower.front())) {
    // "2,500" and "2.5" pass; "5mg" and "3rd" fail at their first letter.
    return std::ranges::all_of(lower, [](char c) { return text::is_ascii_digit(c) || c == ',' || c == '.'; });
  }
  // Each part between hyphens must be a number word: "twenty-five" gives "twenty" at 0 and "five"
  // at 7, then begin is 12, past the size of 11. The "<=" gives "twenty-" a last, empty part,
  // which is refused.
  for (std::size_t begin = 0; begin <= lower.size();) {
    const std::size_t dash = std::min(lower.find('-', begin), lower.size());
    if (!is_number_word(lower.substr(begin, dash - begin))) return false;
    begin = dash + 1;
  }
  return true;
}

bool can_modify_noun(std::string_view lower) {
  // Closed words are refused before the lookup, whatever word_classes would say of them.
  if (is_closed_class(lower)) return false;
  const WordClasses c = word_classes(lower);
  return c.mainly_adjective;
}

bool continues_after_noun(std::string_view lower) {
  // Has to come before the closed-class test, which also holds prepositions and auxiliaries and
  // would turn "of" and "is" into false.
  if (is_preposition(lower) || is_auxiliary(lower)) return true;
  if (is_closed_class(lower)) return false;
  const WordClasses c = word_classes(lower);
  // A past form carries it on even where it is also a noun ("left the house"); a plural opens a
  // line ("photos attached").
  return c.past_form || (c.verb_s_form && !c.plural && !c.mainly_noun);
}

}  // namespace ferrowhistle::cleanup
