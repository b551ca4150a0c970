/*
 * Looks up a lowercase word in two fixed lists, one of function words and one of content words
 * that also match in the plural.
 */
#include "services/cleanup/trailing_words.h"

#include <array>

#include "services/cleanup/sentence_words.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

// The size is written out: an extra entry without raising it does not compile, while too large a
// size leaves empty strings at the end of the list.
constexpr std::array<std::string_view, 15> kTrailingFunctionWords{
    "of", "in", "for", "from", "to", "and", "or", "is", "was", "will", "has", "had", "during", "after", "before"};

// Nouns are listed singular; their plurals count too ("polyps", "costs").
constexpr std::array<std::string_view, 36> kTrailingContentWords{
    "ends",     "ended",  "end",     "begins", "began",  "starts", "started", "expires",   "expired",
    "runs",     "ran",    "lasts",   "lasted", "cancer", "polyp",  "wall",    "resection", "mass",
    "lesion",   "biopsy", "cleanse", "cam",    "board",  "item",   "cost",    "rate",      "increase",
    "decrease", "change", "growth",  "share",  "point",  "symbol", "key",     "mark",      "sign"};

}  // namespace

bool is_trailing_function_word(std::string_view lower) { return text::contains_word(kTrailingFunctionWords, lower); }

// Function words are looked up without the plural rule. A word added to their list changes the
// answer of both functions.
bool is_trailing_noun_word(std::string_view lower) {
  return is_trailing_function_word(lower) || listed_or_plural(kTrailingContentWords, lower);
}

}  // namespace ferrowhistle::cleanup
