/*
 * Rewrites doses in running text and reads the units out of a phrase, by cutting the text into
 * pieces and testing their words against fixed lowercase tables. split_number_unit_tokens cuts
 * after separators and adds a space where split_point finds a number joined to a unit.
 * drop_dose_phrase_commas cuts at sentence breaks and hands the pieces to process_dose_segment,
 * which wants a dose followed by a frequency before it removes a comma. normalize_dose_units works
 * apart from both, on the tokens of collect_word_tokens. No state is kept between calls.
 */
#include "services/context_rules/dose_units.h"

#include <algorithm>
#include <array>
#include <utility>

#include "services/context_rules/rule_words.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::context_rules {

namespace {

// A bare l is absent, so 5l stays joined even though l counts as a dose unit in the next table.
constexpr std::array<std::string_view, 10> kSplitUnits = {"g",   "mg",  "ml",   "ng",   "kg",
                                                          "mcg", "meq", "mmol", "unit", "units"};

constexpr std::array<std::string_view, 29> kDoseUnitWords = {
    "g",         "l",          "mg",         "ml",         "ng",         "kg",      "mcg",      "meq",
    "unit",      "mmol",       "gram",       "puff",       "units",      "grams",   "liter",    "puffs",
    "drops",     "liters",     "tablet",     "percent",    "tablets",    "capsule", "capsules", "milligram",
    "microgram", "milligrams", "micrograms", "milliliter", "milliliters"};

// Linking words such as at, in, the and with are included so that a run like twice daily with
// meals is followed to its end instead of stopping at the first small word.
constexpr std::array<std::string_view, 51> kFrequencyWords = {"daily",
                                                              "twice",
                                                              "once",
                                                              "three",
                                                              "four",
                                                              "times",
                                                              "nightly",
                                                              "weekly",
                                                              "monthly",
                                                              "every",
                                                              "at",
                                                              "bedtime",
                                                              "as",
                                                              "needed",
                                                              "prn",
                                                              "bid",
                                                              "tid",
                                                              "qid",
                                                              "qhs",
                                                              "qd",
                                                              "qam",
                                                              "qpm",
                                                              "morning",
                                                              "evening",
                                                              "night",
                                                              "in",
                                                              "the",
                                                              "before",
                                                              "after",
                                                              "with",
                                                              "meals",
                                                              "by",
                                                              "mouth",
                                                              "orally",
                                                              "po",
                                                              "iv",
                                                              "im",
                                                              "subcutaneously",
                                                              "subcutaneous",
                                                              "sublingual",
                                                              "topically",
                                                              "inhaled",
                                                              "hours",
                                                              "hour",
                                                              "days",
                                                              "day",
                                                              "weeks",
                                                              "week",
                                                              "3x",
                                                              "2x",
                                                              "4x"};

constexpr std::array<std::string_view, 7> kFrequencyCountFollowers = {"day",   "hour",  "days", "week",
                                                                      "times", "hours", "weeks"};

constexpr std::array<std::string_view, 11> kSentenceBreakPhrases = {
    "new line", "new paragraph", "next line", "next paragraph", "nu line",  "nuline",
    "newline",  "nextline",      "nu-line",   "period",         "full stop"};

struct CanonicalUnit {
  std::string_view spelling;
  std::string_view canonical;
  bool needs_digits;  // counts only when written right after digits
};

// The rows that need digits are the single letters g and l. 5g gives g, but a g standing as its
// own token gives nothing. This also keeps 5µg, which the non-ASCII sign splits into 5 and g, from
// being read as grams.
constexpr std::array<CanonicalUnit, 36> kCanonicalUnits = {{
    {"ug", "mcg", false},
    {"mcg", "mcg", false},
    {"microgram", "mcg", false},
    {"micrograms", "mcg", false},
    {"mg", "mg", false},
    {"milligram", "mg", false},
    {"milligrams", "mg", false},
    {"g", "g", true},
    {"gm", "g", false},
    {"gram", "g", false},
    {"grams", "g", false},
    {"kg", "kg", false},
    {"kilogram", "kg", false},
    {"kilograms", "kg", false},
    {"ng", "ng", false},
    {"nanogram", "ng", false},
    {"nanograms", "ng", false},
    {"ml", "ml", false},
    {"milliliter", "ml", false},
    {"millilitre", "ml", false},
    {"milliliters", "ml", false},
    {"millilitres", "ml", false},
    {"l", "l", true},
    {"liter", "l", false},
    {"litre", "l", false},
    {"liters", "l", false},
    {"litres", "l", false},
    {"iu", "unit", false},
    {"unit", "unit", false},
    {"units", "unit", false},
    {"meq", "meq", false},
    {"milliequivalent", "meq", false},
    {"milliequivalents", "meq", false},
    {"mmol", "mmol", false},
    {"millimole", "mmol", false},
    {"millimoles", "mmol", false},
}};

// The full stop is not a separator, because a cut there would hide the first part of 1.2.3mg from
// the count of full stops in split_point.
bool is_split_unit_separator(char32_t c) {
  return c == '(' || c == ')' || c == ',' || c == ';' || c == '/' || text::is_white_space(c);
}

bool is_split_unit_trailer(char32_t c) {
  return c == '(' || c == ')' || c == ',' || c == '.' || c == '/' || c == ':' || c == ';' || text::is_white_space(c);
}

// Where a number written against a split unit ends, or npos.
std::size_t split_point(std::string_view segment) {
  // Steps back over closing marks by whole characters, since white space can take several bytes.
  // Only the tail is trimmed, so the returned offset still counts from the start of the caller's
  // segment: 5mg followed by a comma gives 1.
  std::size_t end = segment.size();
  while (end > 0) {
    const utf8::CharAt c = utf8::char_before(segment, end);
    if (c.ch == utf8::kReplacement || !is_split_unit_trailer(c.ch)) break;
    end = c.pos;
  }
  segment = segment.substr(0, end);
  if (segment.empty() || !text::is_ascii_digit(segment[0])) return std::string_view::npos;
  std::size_t j = 0;
  int dots = 0;
  while (j < segment.size() && (text::is_ascii_digit(segment[j]) || segment[j] == '.')) {
    if (segment[j] == '.') ++dots;
    ++j;
  }
  // Refuses a bare number, a number ending in a full stop as in 5.mg, and one with two or more
  // full stops, which is not a single amount.
  if (j == segment.size() || segment[j - 1] == '.' || dots >= 2) return std::string_view::npos;
  if (!key_in(text::ascii_lowercase(segment.substr(j)), kSplitUnits)) return std::string_view::npos;
  return j;
}

std::string_view strip_trailing_marks(std::string_view word) {
  while (!word.empty() && (word.back() == '.' || word.back() == ':' || word.back() == ';')) {
    word.remove_suffix(1);
  }
  return word;
}

// Used for comparison only; the stored word keeps its own case and marks in the output.
std::string frequency_form(std::string_view word) { return text::ascii_lowercase(strip_trailing_marks(word)); }

bool starts_with_digit(std::string_view word) { return !word.empty() && text::is_ascii_digit(word[0]); }

// The part after the leading run of ASCII digits and full stops.
std::string_view after_number(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && (text::is_ascii_digit(word[i]) || word[i] == '.')) ++i;
  return word.substr(i);
}

// Index of the unit word of a dose starting at word k, or npos.
std::size_t dose_unit_index(std::span<const DoseSpan> words, std::size_t k) {
  // Accepts 500mg, where the unit sits in word k itself, and 500 mg, where it is the next word.
  // Returning the unit's index tells the caller where the dose ends.
  if (k >= words.size() || !starts_with_digit(words[k].text)) return std::string_view::npos;
  if (is_dose_unit_word(after_number(words[k].text))) return k;
  if (k + 1 < words.size() && is_dose_unit_word(strip_trailing_marks(words[k + 1].text))) return k + 1;
  return std::string_view::npos;
}

bool is_correction_pair(const std::string& a, const std::string& b) {
  return (a == "wait" && b == "no") || (a == "weight" && b == "no") || (a == "no" && b == "wait") ||
         (a == "no" && b == "weight");
}

// Finds the words, then the dose and its surroundings, and rebuilds the segment last. A failed
// test returns the segment unchanged, spacing included. Metformin, 500 mg, twice daily has its
// number at k = 1 and its unit at v = 2, and becomes Metformin 500 mg twice daily.
std::string process_dose_segment(std::string_view segment) {
  // The core runs from the first to the last letter or digit. Marks outside it are kept apart so
  // that they do not become part of a word.
  std::size_t core_start = std::string_view::npos;
  std::size_t core_end = 0;
  for (std::size_t pos = 0; pos < segment.size();) {
    const auto decoded = utf8::decode(segment, pos);
    if (decoded.valid && text::is_alphanumeric(decoded.scalar)) {
      if (core_start == std::string_view::npos) core_start = pos;
      core_end = pos + decoded.length;
    }
    pos += decoded.length;
  }
  if (core_start == std::string_view::npos) return std::string(segment);
  const std::string_view core = segment.substr(core_start, core_end - core_start);

  std::vector<DoseSpan> words;
  // Empty pieces are dropped, so a rebuilt core has single spaces even where the input had more. A
  // comma standing alone becomes an empty word with had_comma set, which is why later checks allow
  // for empty text.
  for (std::size_t pos = 0; pos <= core.size();) {
    std::size_t space = core.find(' ', pos);
    if (space == std::string_view::npos) space = core.size();
    std::string_view piece = core.substr(pos, space - pos);
    if (!piece.empty()) {
      const bool comma = piece.back() == ',';
      if (comma) piece.remove_suffix(1);
      words.push_back({std::string(piece), comma});
    }
    pos = space + 1;
  }
  const std::size_t n = words.size();

  std::size_t k = 0;
  std::size_t u = std::string_view::npos;
  for (; k < n; ++k) {
    u = dose_unit_index(words, k);
    if (u != std::string_view::npos) break;
  }
  if (u == std::string_view::npos) return std::string(segment);

  // An index past the end reads as an empty string, so the loop can look two words beyond u near
  // the end of the segment.
  auto lowered_at = [&](std::size_t i) { return i < n ? frequency_form(words[i].text) : std::string(); };
  // Follows a spoken correction to the dose that replaces the first, and again if that one is
  // corrected too. In lisinopril, 5 mg, wait, no, 10 mg, daily the unit index moves from 2 to 6,
  // so the frequency is looked for after 10 mg. If no dose follows the correction words, u stays
  // where it was.
  while (is_correction_pair(lowered_at(u + 1), lowered_at(u + 2))) {
    const std::size_t next = u + 3;
    if (next >= n || !starts_with_digit(words[next].text)) break;
    if (is_dose_unit_word(after_number(words[next].text))) {
      u = next;
    } else if (next + 1 < n && is_dose_unit_word(strip_trailing_marks(words[next + 1].text))) {
      u = next + 1;
    } else {
      break;
    }
  }
  const std::size_t v = u;

  // One to four words must stand before the dose, which leaves room for a drug name. With k at 0,
  // words[k - 1] below would also be out of range.
  if (k == 0 || k >= 5) return std::string(segment);
  for (std::size_t i = 0; i < k; ++i) {
    if (starts_with_digit(words[i].text) || (!words[i].text.empty() && words[i].text.back() == '.')) {
      return std::string(segment);
    }
  }
  // The frequency must come directly after the unit, since that is what marks a dosing
  // instruction. The test stands before the first flag is changed.
  if (!is_frequency_word(words, v + 1)) return std::string(segment);

  // Clears the commas before the dose and after its final unit. Those inside a correction stay, so
  // the example above becomes lisinopril 5 mg, wait, no, 10 mg daily.
  words[k - 1].had_comma = false;
  words[v].had_comma = false;
  for (std::size_t i = v + 1; i < n && is_frequency_word(words, i); ++i) {
    // Inside the run a comma goes when another frequency word follows or the core ends. Before
    // other text it stays, so twice daily, and lisinopril keeps the comma after daily.
    if (i + 1 == n || is_frequency_word(words, i + 1)) words[i].had_comma = false;
  }

  std::string out(segment.substr(0, core_start));
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out.push_back(' ');
    out.append(words[i].text);
    if (words[i].had_comma) out.push_back(',');
  }
  // Commas in the tail go too. For daily, period the segment ends in a comma and a space just
  // before the spoken break, and only the space is kept.
  for (char c : segment.substr(core_end)) {
    if (c != ',') out.push_back(c);
  }
  return out;
}

// Length of the sentence-break phrase at pos, or 0.
std::size_t sentence_break_at(std::string_view text, std::size_t pos) {
  if (!text::is_ascii_letter(text[pos])) return 0;
  // This test and the one after the phrase require a word boundary on both sides, so periodic is
  // not taken for period.
  if (pos > 0 && text::is_ascii_alnum(text[pos - 1])) return 0;
  for (std::string_view phrase : kSentenceBreakPhrases) {
    if (pos + phrase.size() > text.size()) continue;
    if (text::ascii_lowercase(text.substr(pos, phrase.size())) != phrase) continue;
    const std::size_t end = pos + phrase.size();
    if (end < text.size() && text::is_ascii_alnum(text[end])) continue;
    return phrase.size();
  }
  return 0;
}

}  // namespace

std::string split_number_unit_tokens(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t segment_start = 0;
  // A segment includes the separator that closed it, so the output is the input plus the added
  // spaces. (5mg) is handled as an opening bracket and then 5mg with its closing bracket, giving
  // (5 mg).
  auto flush = [&](std::size_t end) {
    const std::string_view segment = text.substr(segment_start, end - segment_start);
    const std::size_t j = split_point(segment);
    if (j == std::string_view::npos) {
      out.append(segment);
    } else {
      out.append(segment.substr(0, j));
      out.push_back(' ');
      out.append(segment.substr(j));
    }
    segment_start = end;
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = utf8::decode(text, pos);
    pos += decoded.length;
    if (decoded.valid && is_split_unit_separator(decoded.scalar)) flush(pos);
  }
  if (segment_start < text.size()) flush(text.size());
  return out;
}

std::string drop_dose_phrase_commas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t segment_start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    std::size_t separator = 0;
    // A full stop breaks only before a space, which leaves 2.5 whole; one at the very end of the
    // text stays in the last segment. Breaks are copied as written, so spoken commands remain in
    // the result.
    if (c == '\n') {
      separator = 1;
    } else if ((c == '.' || c == '!' || c == '?') && pos + 1 < text.size() && text[pos + 1] == ' ') {
      separator = 1;
    } else {
      separator = sentence_break_at(text, pos);
    }
    if (separator == 0) {
      ++pos;
      continue;
    }
    out.append(process_dose_segment(text.substr(segment_start, pos - segment_start)));
    out.append(text.substr(pos, separator));
    pos += separator;
    segment_start = pos;
  }
  if (segment_start < text.size() || text.empty()) {
    out.append(process_dose_segment(text.substr(segment_start)));
  }
  return out;
}

bool is_dose_unit_word(std::string_view word) { return key_in(text::ascii_lowercase(word), kDoseUnitWords); }

bool is_frequency_word(std::span<const DoseSpan> words, std::size_t index) {
  if (index >= words.size()) return false;
  if (key_in(frequency_form(words[index].text), kFrequencyWords)) return true;
  // A number counts through its neighbours: the 8 in every 8 hours through the word before it, the
  // 3 in 3 times through the word after it.
  if (!starts_with_digit(words[index].text)) return false;
  if (index > 0) {
    const std::string before = frequency_form(words[index - 1].text);
    if (before == "for" || before == "every") return true;
  }
  return index + 1 < words.size() && key_in(frequency_form(words[index + 1].text), kFrequencyCountFollowers);
}

std::vector<std::string> collect_word_tokens(std::string_view phrase) {
  std::vector<std::string> tokens;
  std::size_t pos = 0;
  while (pos < phrase.size()) {
    while (pos < phrase.size() && !text::is_ascii_alnum(phrase[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < phrase.size() && text::is_ascii_alnum(phrase[pos])) ++pos;
    if (pos > start) tokens.push_back(text::ascii_lowercase(phrase.substr(start, pos - start)));
  }
  return tokens;
}

std::set<std::string> normalize_dose_units(std::string_view phrase) {
  std::set<std::string> units;
  // For 10mcg/5 ml the tokens are 10mcg, 5 and ml, which give mcg and ml. Different spellings of
  // one unit fall together in the set, and a phrase without units gives an empty set.
  for (const std::string& word : collect_word_tokens(phrase)) {
    std::size_t digits = 0;
    while (digits < word.size() && text::is_ascii_digit(word[digits])) ++digits;
    const bool after_digits = digits > 0 && digits < word.size();
    const std::string_view unit = after_digits ? std::string_view(word).substr(digits) : word;
    // The longest spelling, milliequivalents, has 16 letters, so a longer token cannot match. A
    // longer spelling added to the table needs this limit raised.
    if (unit.size() > 16) continue;
    for (const auto& row : kCanonicalUnits) {
      if (row.spelling == unit && (after_digits || !row.needs_digits)) {
        units.emplace(row.canonical);
        break;
      }
    }
  }
  return units;
}

}  // namespace ferrowhistle::context_rules
