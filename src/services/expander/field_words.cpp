/*
 * Holds the fixed vocabulary for voice filling and answers questions about single words by exact,
 * case-sensitive lookup. Word lists go through one shared linear search, and number words have
 * their own table of values. Stop and navigation phrases are handed out as views of constant
 * tables, leaving the matching of several words in a row to the caller. The tables are immutable
 * and last as long as the program, so the views can be kept and the lookups need no set-up or
 * order of calls.
 */
#include "services/expander/field_words.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ferrowhistle::expander {
namespace {

// The size is a template parameter so that one function serves lists of different lengths.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The declared size must match the entries. One entry too few would leave a blank name paired with
// 0, and an empty word would then read as zero. Compound numbers have no entry, so "twenty five"
// has to be handled word by word.
constexpr std::array<std::pair<std::string_view, int>, 29> kNumberWords = {{
    {"zero", 0},      {"one", 1},       {"two", 2},       {"three", 3},    {"four", 4},      {"five", 5},
    {"six", 6},       {"seven", 7},     {"eight", 8},     {"nine", 9},     {"ten", 10},      {"eleven", 11},
    {"twelve", 12},   {"thirteen", 13}, {"fourteen", 14}, {"fifteen", 15}, {"sixteen", 16},  {"seventeen", 17},
    {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20},   {"thirty", 30},  {"forty", 40},    {"fifty", 50},
    {"sixty", 60},    {"seventy", 70},  {"eighty", 80},   {"ninety", 90},  {"hundred", 100},
}};

// A size larger than the list leaves empty strings at its end, and listed would then accept an
// empty word; the same holds for the other word lists here. Numbers joined by "over" or "point"
// are covered because those two words count as units.
constexpr std::array<std::string_view, 29> kShortUnits = {
    "over", "point",     "percent",  "degrees", "degree", "f",          "c",          "fahrenheit", "celsius",    "kg",
    "kgs",  "kilograms", "kilogram", "kilos",   "lb",     "lbs",        "pounds",     "pound",      "mmhg",       "mm",
    "hg",   "mercury",   "bpm",      "mg",      "mcg",    "milligrams", "micrograms", "ml",         "milliliters"};

// Contains every word of kShortUnits, so a word accepted by is_short_unit is accepted by
// is_long_unit too; keep that in mind when adding to the shorter list. "mgdl" is the form a
// FieldToken's word takes for "mg/dL", because the tokenizer drops the slash.
constexpr std::array<std::string_view, 71> kLongUnits = {
    "over",       "point",  "percent",     "degrees",  "degree",      "f",       "c",      "fahrenheit", "celsius",
    "kg",         "kgs",    "kilograms",   "kilogram", "kilos",       "lb",      "lbs",    "pounds",     "pound",
    "oz",         "ounces", "g",           "grams",    "mmhg",        "mm",      "hg",     "mercury",    "millimeters",
    "bpm",        "beats",  "breaths",     "per",      "minute",      "min",     "mg",     "mcg",        "milligrams",
    "micrograms", "ml",     "milliliters", "cm",       "centimeters", "inches",  "inch",   "ft",         "feet",
    "foot",       "days",   "day",         "weeks",    "week",        "months",  "month",  "years",      "year",
    "hours",      "hour",   "times",       "units",    "unit",        "tablets", "tablet", "tabs",       "capsules",
    "capsule",    "puffs",  "puff",        "drops",    "refills",     "refill",  "mgdl",   "mmol"};

// Overlaps kLongUnits without being part of it: "liters", "lpm", "doses" and "minutes" are only
// here, while "capsules" and "puff" are only there. A new unit may need adding to both.
constexpr std::array<std::string_view, 30> kDoseUnits = {
    "liters", "liter", "litres", "litre", "l",       "lpm",    "nc",    "mg",    "mcg",  "ml",
    "cc",     "units", "unit",   "hours", "hour",    "days",   "day",   "weeks", "week", "months",
    "month",  "years", "year",   "times", "tablets", "tablet", "puffs", "doses", "dose", "minutes"};

// All of these except "and" are also in kLongUnits, so a caller that treats the two groups
// differently must choose which test to make first.
constexpr std::array<std::string_view, 7> kJoiningWords = {"over", "point", "per", "and", "ft", "feet", "foot"};
// None of these is a unit, joining or number word, so skipping one cannot swallow part of a value.
constexpr std::array<std::string_view, 4> kConnectorWords = {"was", "is", "of", "at"};

// Each phrase is a named array because the tables below store only spans, which need storage that
// lasts as long as they do.
constexpr std::array<std::string_view, 1> kPeriod = {"period"};
constexpr std::array<std::string_view, 2> kFullStop = {"full", "stop"};
constexpr std::array<std::string_view, 2> kNewLine = {"new", "line"};
constexpr std::array<std::string_view, 2> kNextLine = {"next", "line"};
constexpr std::array<std::string_view, 2> kNewParagraph = {"new", "paragraph"};
constexpr std::array<std::string_view, 2> kQuestionMark = {"question", "mark"};
constexpr std::array<std::string_view, 2> kExclamationPoint = {"exclamation", "point"};
constexpr std::array<std::string_view, 2> kExclamationMark = {"exclamation", "mark"};
// The inner spans differ in length, one word for "period" and two for the others, so a matcher
// must use each span's own size.
constexpr std::array<std::span<const std::string_view>, 8> kStopPhrases = {
    kPeriod, kFullStop, kNewLine, kNextLine, kNewParagraph, kQuestionMark, kExclamationPoint, kExclamationMark};

constexpr std::array<std::string_view, 2> kNextField = {"next", "field"};
constexpr std::array<std::string_view, 2> kNextBlank = {"next", "blank"};
constexpr std::array<std::string_view, 2> kSkipField = {"skip", "field"};
constexpr std::array<std::string_view, 2> kSkipBlank = {"skip", "blank"};
constexpr std::array<std::string_view, 2> kEndFields = {"end", "fields"};
constexpr std::array<std::string_view, 2> kAndFields = {"and", "fields"};
constexpr std::array<std::string_view, 2> kEndField = {"end", "field"};
constexpr std::array<std::string_view, 2> kFieldsDone = {"fields", "done"};
constexpr std::array<std::string_view, 2> kDoneFields = {"done", "fields"};
constexpr std::array<std::string_view, 2> kWaitNo = {"wait", "no"};
constexpr std::array<std::string_view, 2> kNoWait = {"no", "wait"};
constexpr std::array<std::string_view, 2> kIMean = {"i", "mean"};
constexpr std::array<std::string_view, 2> kScratchThat = {"scratch", "that"};
constexpr std::array<std::string_view, 1> kSkip = {"skip"};
// A matcher that takes the first hit relies on this order: "skip field" and "skip blank" come
// before the bare "skip", which would otherwise match their first word and leave the second behind
// as a value. An entry too few for the declared size would leave an empty phrase with the action
// Next.
constexpr std::array<NavigationPhrase, 14> kNavigation = {{
    {kNextField, NavigationAction::Next},
    {kNextBlank, NavigationAction::Next},
    {kSkipField, NavigationAction::Next},
    {kSkipBlank, NavigationAction::Next},
    {kEndFields, NavigationAction::End},
    {kAndFields, NavigationAction::End},
    {kEndField, NavigationAction::End},
    {kFieldsDone, NavigationAction::End},
    {kDoneFields, NavigationAction::End},
    {kWaitNo, NavigationAction::Correct},
    {kNoWait, NavigationAction::Correct},
    {kIMean, NavigationAction::Correct},
    {kScratchThat, NavigationAction::Correct},
    {kSkip, NavigationAction::Next},
}};

}  // namespace

// Zero is a real result, so test whether there is a value, not whether it is non-zero. Figures
// such as "72" are not number words and give no value.
std::optional<int> number_word_value(std::string_view word) {
  for (const auto& [name, value] : kNumberWords) {
    if (name == word) return value;
  }
  return std::nullopt;
}

bool is_short_unit(std::string_view word) { return listed(kShortUnits, word); }
bool is_long_unit(std::string_view word) { return listed(kLongUnits, word); }
bool is_dose_unit(std::string_view word) { return listed(kDoseUnits, word); }
bool is_joining_word(std::string_view word) { return listed(kJoiningWords, word); }
bool is_connector_word(std::string_view word) { return listed(kConnectorWords, word); }

// Returns a view of static data, so nothing is copied and the caller owns nothing.
std::span<const std::span<const std::string_view>> stop_phrases() { return kStopPhrases; }
std::span<const NavigationPhrase> navigation_phrases() { return kNavigation; }

}  // namespace ferrowhistle::expander
