/*
 * Runs the healthcare repairs as a chain in which each step reads the text left by the one before.
 * The repairs written here share one method: scan the text, collect byte-range edits against that
 * unchanged input, and apply them together at the end, so offsets stay valid during the scan. A
 * repair is made only where neighbouring words or marks support it, and otherwise the wording is
 * left alone. Separating numbers from units comes last, after the wording has settled.
 */
#include "services/context_rules/healthcare_rules.h"

#include <vector>

#include "services/context_rules/byte_range_edits.h"
#include "services/context_rules/context_rules.h"
#include "services/context_rules/dose_units.h"
#include "services/context_rules/phrase_fixes.h"
#include "services/context_rules/rule_words.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::context_rules {

namespace {

// Units that can follow a decimal amount. Counted forms such as puffs, tablets and capsules are
// left out, so 0, 5 tablets is not joined into 0.5.
bool is_decimal_unit(std::string_view key) {
  return key_in(key,
                {"g",         "l",         "mg",         "ml",         "ng",         "kg",         "mcg",    "meq",
                 "unit",      "mmol",      "gram",       "units",      "grams",      "liter",      "liters", "percent",
                 "milligram", "microgram", "milligrams", "micrograms", "milliliter", "milliliters"});
}

bool is_state_word(std::string_view key) {
  return key_in(key, {"is", "be", "was", "are", "now", "were", "been", "being", "stays", "still", "stayed", "remains",
                      "remained", "currently"});
}

bool is_febrile_follower(std::string_view key) {
  return key_in(key, {"at", "on", "in", "for", "off", "with", "this", "today", "since", "after", "while", "without",
                      "overnight", "throughout"});
}

bool is_febrile_follower_after_conjunction(std::string_view key) {
  return key_in(key, {"on", "in", "at", "for", "with", "since", "today", "without", "overnight"});
}

// The ST words that may follow a hyphen; all of them except "t" may also be the next word.
bool is_st_word_after_hyphen(std::string_view key) {
  return key_in(key, {"t", "wave", "waves", "change", "changes", "segment", "segments", "elevation", "elevations",
                      "depression", "depressions", "abnormality", "abnormalities"});
}

// A lone t as the next word is too weak a sign, so SD T stays as it is while SD-T is repaired.
bool is_st_word_as_next(std::string_view key) { return key != "t" && is_st_word_after_hyphen(key); }

bool is_succinate_drug(std::string_view key) {
  return key_in(key, {"metoprolol", "doxylamine", "solifenacin", "desvenlafaxine"});
}

bool is_terminal_mark(char c) { return c == '.' || c == ':' || c == ';' || c == '!' || c == '?'; }

// The text after pos, leading whitespace removed, begins with . : ; ! or ?
bool terminal_mark_follows(std::string_view text, std::size_t pos) {
  const auto rest = text::trim_white_space_start(text.substr(pos));
  return !rest.empty() && is_terminal_mark(rest.front());
}

// The gap's first non-space character is a terminal mark.
bool gap_has_terminal_mark(std::string_view gap) {
  const auto first = gap.find_first_not_of(' ');
  return first != std::string_view::npos && is_terminal_mark(gap[first]);
}

// Decides whether the words after position f show that febrile ended the description and was not
// an adjective before a noun. Is a febrile at home passes through at, while is a febrile child
// fails. As the last word it needs a closing mark after it; text that simply stops does not pass.
bool febrile_followers_hold(std::string_view text, const std::vector<RuleWord>& words, std::size_t f) {
  const std::size_t n = words.size();
  if (f + 1 == n) return terminal_mark_follows(text, words[f].end);
  if (gap_has_terminal_mark(gap_after(text, words, f))) return true;
  const std::string next = rule_key(words[f + 1].text);
  if (is_febrile_follower(next)) return true;
  if (next != "and" && next != "but") return false;
  std::size_t j = f + 2;
  // After and or but, one adverb ending in ly may be skipped, which puts j on the second
  // description. What follows j then decides: and clinically stable on room air passes through on,
  // while and irritable child fails.
  if (j < n && rule_key(words[j].text).ends_with("ly")) j = f + 3;
  if (j >= n) return false;
  if (j + 1 == n) return terminal_mark_follows(text, words[j].end);
  if (gap_has_terminal_mark(gap_after(text, words, j))) return true;
  return is_febrile_follower_after_conjunction(rule_key(words[j + 1].text));
}

}  // namespace

std::string repair_decimal_commas(std::string_view text) {
  std::vector<TextEdit> edits;
  for (std::size_t at = text.find("0, "); at != std::string_view::npos; at = text.find("0, ", at + 1)) {
    // The zero must stand alone. In 10, 5 mg the character before it is a digit, so nothing
    // changes, and in 1, 0, 5 mg the earlier comma shows a list.
    if (at > 0) {
      if (text[at - 1] != ' ') continue;
      const auto before = text::trim_white_space_end(text.substr(0, at - 1));
      if (!before.empty() && (text::is_ascii_digit(before.back()) || before.back() == ',')) continue;
    }
    const std::size_t digits_start = at + 3;
    std::size_t digits_end = digits_start;
    while (digits_end < text.size() && text::is_ascii_digit(text[digits_end])) ++digits_end;
    const std::size_t digits = digits_end - digits_start;
    // One to three digits are accepted, and something must follow them, because the repair depends
    // on a percent sign or a unit.
    if (digits < 1 || digits > 3 || digits_end >= text.size()) continue;
    bool repair = false;
    if (text[digits_end] == '%') {
      repair = true;
    } else if (text[digits_end] == ' ') {
      const std::size_t unit_start = digits_end + 1;
      std::size_t unit_end = unit_start;
      while (unit_end < text.size() && text::is_ascii_letter(text[unit_end])) ++unit_end;
      // The unit must end at a word boundary, judged by Unicode so that an accented letter also
      // counts as part of the word.
      repair = is_decimal_unit(text::ascii_lowercase(text.substr(unit_start, unit_end - unit_start))) &&
               !utf8::char_at_is(text, unit_end, text::is_alphanumeric);
    }
    // Replaces just the comma and the space, so 0, 25 mg becomes 0.25 mg.
    if (repair) edits.push_back({at + 1, at + 3, "."});
  }
  return apply_text_edits(text, std::move(edits));
}

std::string repair_febrile(std::string_view text) {
  const auto words = tokenize_rule_words(text);
  const std::size_t n = words.size();
  if (n < 2) return std::string(text);
  std::vector<TextEdit> edits;
  // Starts at 1 because the word before is needed: a state word such as is or remains must lead
  // in, separated by spaces only.
  for (std::size_t i = 1; i < n; ++i) {
    const std::string key = rule_key(words[i].text);
    std::size_t f = 0;
    // f marks the last word to be replaced, which is the second word for a febrile and the same
    // word for a single misheard form.
    if (key == "a" && i + 1 < n && rule_key(words[i + 1].text) == "febrile" &&
        is_spaces_only(gap_after(text, words, i))) {
      f = i + 1;
    } else if (key == "ephibrial" || key == "ephibril" || key == "ephibral") {
      f = i;
    } else {
      continue;
    }
    if (!is_state_word(rule_key(words[i - 1].text)) || !is_spaces_only(gap_after(text, words, i - 1))) {
      continue;
    }
    if (!febrile_followers_hold(text, words, f)) continue;
    const bool capital = utf8::char_at_is(text, words[i].start, text::is_uppercase);
    edits.push_back({words[i].start, words[f].end, capital ? "Afebrile" : "afebrile"});
  }
  return apply_text_edits(text, std::move(edits));
}

std::string repair_st_segment(std::string_view text) {
  const auto words = tokenize_rule_words(text);
  std::vector<TextEdit> edits;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i].text;
    std::vector<std::string_view> pieces;
    for (std::size_t pos = 0;;) {
      const std::size_t hyphen = word.find('-', pos);
      pieces.push_back(word.substr(pos, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - pos));
      if (hyphen == std::string_view::npos) break;
      pos = hyphen + 1;
    }
    std::size_t offset = words[i].start;
    std::size_t p = 0;
    // Adds one for the hyphen after each piece passed, so the offset lands on SD itself: in non-SD
    // it is the word start plus 4. The comparison is case-sensitive, so sd in lower case is not
    // touched.
    for (; p < pieces.size() && pieces[p] != "SD"; ++p) offset += pieces[p].size() + 1;
    if (p == pieces.size()) continue;
    if (p + 1 < pieces.size()) {
      if (!is_st_word_after_hyphen(rule_key(pieces[p + 1]))) continue;
    } else {
      if (i + 1 >= words.size() || !is_spaces_only(gap_after(text, words, i))) continue;
      // Only the part before the next word's first hyphen is tested, so a compound that begins
      // with segment still counts.
      const std::string_view next = words[i + 1].text;
      if (!is_st_word_as_next(rule_key(next.substr(0, next.find('-'))))) continue;
    }
    edits.push_back({offset, offset + 2, "ST"});
  }
  return apply_text_edits(text, std::move(edits));
}

std::string repair_succinate(std::string_view text) {
  const auto words = tokenize_dose_words(text);
  const std::size_t n = words.size();
  std::vector<TextEdit> edits;
  auto trimmed_gap = [&](std::size_t i) { return text::trim_spaces(gap_after(text, words, i)); };
  auto key = [&](std::size_t i) { return rule_key(words[i].text); };
  // Looks for succinate misheard as six to eight after a drug that has such a salt. Metoprolol six
  // to eight 50 mg becomes metoprolol succinate 50 mg.
  for (std::size_t d = 0; d + 1 < n; ++d) {
    if (!is_succinate_drug(key(d))) continue;
    const auto first_gap = trimmed_gap(d);
    if (!(first_gap.empty() || first_gap == "," || first_gap == "-")) continue;
    if (!key_in(key(d + 1), {"six", "6"})) continue;
    if (d + 2 >= n) continue;
    const auto joiner_gap = trimmed_gap(d + 1);
    std::size_t e = 0;
    // e is the expected place of eight: three words on when to or and is spoken, two when a hyphen
    // alone joins the numbers, as in 6-8.
    if (key_in(key(d + 2), {"to", "and"}) && (joiner_gap.empty() || joiner_gap == "-")) {
      e = d + 3;
    } else if (joiner_gap == "-") {
      e = d + 2;
    } else {
      continue;
    }
    if (e >= n || !key_in(key(e), {"eight", "8"})) continue;
    const auto eight_gap = trimmed_gap(e - 1);
    if (!(eight_gap.empty() || eight_gap == "-")) continue;
    if (e + 1 >= n) continue;
    const auto strength_gap = trimmed_gap(e);
    if (!(strength_gap.empty() || strength_gap == ",")) continue;
    const std::string x = key(e + 1);
    // A strength such as 50mg or 50 mg, or a release form such as er, must come next. Without it
    // the numbers may be a real range, so metoprolol 6 to 8 hours is left alone.
    const bool strength_attached = x.ends_with("mg") && is_decimal_digits(std::string_view(x).substr(0, x.size() - 2));
    const bool strength_spaced = is_decimal_digits(x) && e + 2 < n && trimmed_gap(e + 1).empty() &&
                                 key_in(key(e + 2), {"mg", "milligram", "milligrams"});
    const bool form = key_in(x, {"er", "xl", "extended"});
    if (!strength_attached && !strength_spaced && !form) continue;
    // Starting at the end of the drug name keeps its spelling and overwrites a comma or hyphen
    // after it. A comma after eight remains.
    edits.push_back({words[d].end, words[e].end, " succinate"});
  }
  return apply_text_edits(text, std::move(edits));
}

std::string apply_healthcare_rules(std::string_view text) {
  std::string result = repair_decimal_commas(text);
  result = repair_febrile(result);
  result = repair_st_segment(result);
  result = apply_phrase_fixes(result, healthcare_phrase_fixes());
  result = repair_succinate(result);
  return split_number_unit_tokens(result);
}

}  // namespace ferrowhistle::context_rules
