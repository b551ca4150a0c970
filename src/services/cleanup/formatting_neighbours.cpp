/*
 * Supplies the neighbour sets as constant references to function-local statics, each built on its
 * first request and kept until the program ends. Four of them start from one shared list of common
 * function words and add their own through function_words_plus; the other five spell out
 * everything they match. Lookup is by exact lowercase word with no stemming, so an inflected form
 * counts only if it is listed. The elements are views of string literals, so the sets own no text.
 */
#include "services/cleanup/formatting_neighbours.h"

#include <array>
#include <initializer_list>

namespace ferrowhistle::cleanup {
namespace {

// The size has to equal the number of words. A larger one would leave empty views at the end of
// the array, and function_words_plus would carry them into its sets, where an empty word would
// then match.
constexpr std::array<std::string_view, 58> kCommonFunctionWords{
    "the",  "a",    "an",   "and",   "or",    "but",  "nor",  "of",    "on",    "in",     "at",   "to",
    "for",  "from", "with", "by",    "as",    "into", "onto", "over",  "under", "is",     "are",  "was",
    "were", "be",   "been", "being", "it",    "its",  "this", "that",  "these", "those",  "them", "their",
    "our",  "his",  "her",  "your",  "my",    "all",  "any",  "each",  "every", "some",   "no",   "not",
    "so",   "if",   "then", "than",  "which", "who",  "when", "where", "while", "because"};

// Words given in both lists collapse into one entry, so a caller may repeat a common word ("with",
// "is") without harm. The views are copied out of `extra`, whose array ends with the call; the
// literals they point to stay.
FormattingWords function_words_plus(std::initializer_list<std::string_view> extra) {
  FormattingWords set(kCommonFunctionWords.begin(), kCommonFunctionWords.end());
  set.insert(extra.begin(), extra.end());
  return set;
}

}  // namespace

// Spelled out in full because only some function words belong before "cap": "the", "of" and "with"
// are here, "to", "in" and "for" are not. Contractions use the straight apostrophe, so a word has
// to be looked up in that form.
const FormattingWords& cap_preceding_words() {
  static const FormattingWords set{
      "a",       "an",     "the",       "this",         "that",     "these",   "those",   "its",        "his",
      "her",     "their",  "our",       "your",         "my",       "no",      "any",     "each",       "every",
      "one",     "new",    "same",      "hard",         "soft",     "salary",  "rate",    "price",      "interest",
      "damages", "damage", "liability", "spending",     "fee",      "fees",    "annual",  "aggregate",  "lifetime",
      "overall", "total",  "market",    "knee",         "baseball", "bottle",  "lens",    "gas",        "ice",
      "polar",   "swim",   "red",       "white",        "blue",     "black",   "we",      "they",       "i",
      "you",     "he",     "she",       "it",           "will",     "would",   "should",  "could",      "can",
      "may",     "might",  "must",      "shall",        "not",      "also",    "and",     "or",         "did",
      "do",      "does",   "don't",     "won't",        "didn't",   "doesn't", "mid",     "small",      "large",
      "micro",   "cost",   "debt",      "contribution", "payment",  "benefit", "premium", "deductible", "dollar",
      "percent", "per",    "of",        "under",        "over",     "above",   "below",   "at",         "with",
      "without", "rent",   "pay",       "loss"};
  return set;
}

// The shared words cover "cap on" and "cap of"; the rest are nouns that "cap" qualifies and verbs
// it is the subject of. Each verb form stands by itself: "reached" and "reaches" match, "reach"
// does not.
const FormattingWords& cap_following_words() {
  static const FormattingWords set = function_words_plus(
      {"rate",     "rates",   "table",    "tables",   "size",      "sizes",     "ex",        "gains",    "exposure",
       "damages",  "fees",    "costs",    "cost",     "liability", "interest",  "payments",  "losses",   "coverage",
       "benefits", "limit",   "limits",   "amount",   "amounts",   "increases", "growth",    "spending", "raise",
       "raises",   "reached", "applies",  "apply",    "will",      "would",     "can",       "should",   "may",
       "must",     "has",     "had",      "have",     "does",      "did",       "off",       "up",       "out",
       "back",     "down",    "fell",     "falls",    "fall",      "rose",      "rise",      "rises",    "remains",
       "remained", "remain",  "stays",    "stayed",   "increased", "decreased", "decreases", "dropped",  "drops",
       "climbed",  "climbs",  "declined", "declines", "jumped",    "jumps",     "grew",      "grows",    "reaches",
       "hit",      "hits",    "limited",  "exceeded", "exceeds",   "applied",   "covers",    "covered",  "expired",
       "expires",  "ends",    "ended",    "stands",   "stood",     "sits",      "sat",       "holds",    "held",
       "means",    "meant",   "works",    "worked",   "changed",   "changes",   "moved",     "moves",    "doubled",
       "tripled",  "halved",  "dependent"});
  return set;
}

// A full list again, narrower than the shared one: "in", "with" and "the" match before "all caps",
// while "and", "is" and "to" do not.
const FormattingWords& all_caps_preceding_words() {
  static const FormattingWords set{
      "in",         "with",     "using",    "use",        "uses",     "used",    "type",   "types",    "typed",
      "typing",     "write",    "writes",   "written",    "wrote",    "writing", "the",    "of",       "not",
      "also",       "them",     "it",       "everything", "text",     "letters", "shout",  "shouting", "print",
      "printed",    "printing", "just",     "lowercase",  "capitals", "almost",  "nearly", "mostly",   "entirely",
      "completely", "titles",   "headings", "names",      "a",        "an"};
  return set;
}

// "now" and "soon" are absent here and stand only in all_caps_time_words, while "too", "again",
// "only" and "please" are in both sets. A change to one of those may need the same change in the
// other.
const FormattingWords& all_caps_following_words() {
  static const FormattingWords set =
      function_words_plus({"letters", "text", "format", "formatting", "please", "too", "again", "only"});
  return set;
}

// Some of the added words ("with", "is", "was") are already in the shared list. "there's" and
// "there'd" need the straight apostrophe to match.
const FormattingWords& no_space_preceding_words() {
  static const FormattingWords set = function_words_plus(
      {"there",   "have",  "has",        "had",    "leaves",    "left",     "leave",   "leaving", "find",   "found",
       "need",    "needs", "needed",     "almost", "virtually", "enough",   "little",  "given",   "take",   "takes",
       "room",    "gives", "give",       "offers", "offer",     "provides", "without", "also",    "really", "literally",
       "simply",  "just",  "absolutely", "we",     "they",      "i",        "you",     "he",      "she",    "there's",
       "there'd", "got",   "get",        "gets",   "out",       "with",     "is",      "was"});
  return set;
}

// "no space left" and "no space between" match through the added words, "no space is" through the
// shared ones.
const FormattingWords& no_space_following_words() {
  static const FormattingWords set = function_words_plus(
      {"left",     "between",  "available", "remaining", "here",     "there",   "inside", "around", "whatsoever",
       "whatever", "anymore",  "either",    "needed",    "required", "allowed", "too",    "now",    "today",
       "yet",      "anywhere", "at",        "for",       "to",       "in",      "on",     "after",  "before"});
  return set;
}

// Matches what comes before the whole phrase "caps on", as in "put caps on" or "bottle caps on".
// The shared list is not merged in, so "to" and "for" do not match.
const FormattingWords& caps_on_preceding_words() {
  static const FormattingWords set{
      "a",       "an",       "the",     "put",  "puts",  "putting", "placed", "place",  "places", "imposed", "impose",
      "imposes", "imposing", "set",     "sets", "has",   "have",    "had",    "with",   "no",     "any",     "its",
      "their",   "our",      "his",     "her",  "your",  "my",      "and",    "or",     "of",     "keep",    "kept",
      "are",     "were",     "is",      "was",  "new",   "strict",  "hard",   "price",  "rate",   "fee",     "fees",
      "salary",  "spending", "damages", "two",  "three", "several", "both",   "bottle", "screw",  "twist"};
  return set;
}

const FormattingWords& all_caps_time_words() {
  static const FormattingWords set{"now",   "too",   "soon",   "next",    "also",     "only",      "today",
                                   "again", "first", "please", "tonight", "tomorrow", "yesterday", "immediately"};
  return set;
}

// Full names only, so "jan" or "mon" is not found. "may" and "march" are ordinary words as well,
// and a lowercase lookup cannot tell which was meant.
const FormattingWords& month_and_weekday_names() {
  static const FormattingWords set{"january",   "february",  "march",   "april",    "may",      "june",   "july",
                                   "august",    "september", "october", "november", "december", "monday", "tuesday",
                                   "wednesday", "thursday",  "friday",  "saturday", "sunday"};
  return set;
}

}  // namespace ferrowhistle::cleanup
