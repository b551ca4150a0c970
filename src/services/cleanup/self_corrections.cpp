#include "services/cleanup/self_corrections.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "services/cleanup/punctuation_cleanup.h"
#include "services/cleanup/replacement_engine.h"
#include "util/text_case.h"
#include "util/text_replace.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr std::array<std::string_view, 4> kSelfCorrectionTriggers{", wait no, ", ", wait, no, ", ", no wait, ",
                                                                  ", no, wait, "};
constexpr std::array<std::string_view, 2> kRestartPhrases{"scratch that", "let me start over"};
constexpr std::string_view kDoseMarker = ", no wait, ";

constexpr std::array<std::string_view, 37> kDoseUnitWords{
    "mg",   "mcg",   "g",         "kg",         "ml",        "l",          "units",      "unit",
    "meq",  "mmol",  "milligram", "milligrams", "microgram", "micrograms", "milliliter", "milliliters",
    "gram", "grams", "tablet",    "tablets",    "tab",       "tabs",       "capsule",    "capsules",
    "puff", "puffs", "drop",      "drops",      "percent",   "hours",      "hour",       "days",
    "day",  "weeks", "week",      "minutes",    "minute"};

// One word of the dose pre-pass: letters and digits, with "." continuing a started run so that
// "2.5", "q.d" and "5mg" stay whole.
struct CorrectionToken {
  std::size_t start;
  std::size_t end;
  std::string text;  // lowercased, trailing "." removed
};

std::vector<CorrectionToken> correction_tokens(std::string_view text) {
  std::vector<CorrectionToken> tokens;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (!text::is_alphanumeric(c.ch)) {
      pos = c.end();
      continue;
    }
    const std::size_t end =
        utf8::skip_forward(text, pos, [](char32_t ch) { return ch == U'.' || text::is_alphanumeric(ch); });
    std::string_view word = text.substr(pos, end - pos);
    while (word.ends_with('.')) word.remove_suffix(1);
    tokens.push_back({pos, end, text::lowercase_full(word)});
    pos = end;
  }
  return tokens;
}

bool is_number_token(const CorrectionToken& token) {
  return (!token.text.empty() && token.text[0] >= '0' && token.text[0] <= '9') || parse_number_word(token.text);
}

bool is_dose_unit(std::string_view word) {
  return std::find(kDoseUnitWords.begin(), kDoseUnitWords.end(), word) != kDoseUnitWords.end();
}

bool is_wait_no_pair(std::string_view first, std::string_view second) {
  const bool wait_first = (first == "wait" || first == "weight") && second == "no";
  const bool no_first = first == "no" && (second == "wait" || second == "weight");
  return wait_first || no_first;
}

// A currency sign before a number and a percent sign after it belong to the amount ("$8,000",
// "20%"): the words of a correction begin and end beside them.
std::size_t amount_start(std::string_view text, std::size_t start) {
  return utf8::skip_backward(text, start, text::is_currency_symbol);
}

std::size_t amount_end(std::string_view text, std::size_t end) {
  while (end < text.size() && text[end] == '%') ++end;
  return end;
}

// "5 weight no 10" and "5 mg wait no 10 mg": a correction between two quantities said without
// commas (the recogniser often hears "wait" as "weight") gets the comma form of the next step.
std::string mark_dose_corrections(std::string_view text) {
  const std::string lower = text::ascii_lowercase(text);
  if (lower.find("wait") == std::string::npos && lower.find("weight") == std::string::npos) {
    return std::string(text);
  }
  const std::vector<CorrectionToken> t = correction_tokens(text);
  const std::size_t k = t.size();
  if (k < 4) return std::string(text);

  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t j = 1; j + 2 < k;) {
    const CorrectionToken& p = t[j - 1];
    const CorrectionToken& n = t[j + 2];
    const std::size_t p_end = amount_end(text, p.end);
    const std::size_t n_start = amount_start(text, n.start);
    const bool pair = is_wait_no_pair(t[j].text, t[j + 1].text) && gap_is_separator(text, p_end, t[j].start) &&
                      gap_is_separator(text, t[j].end, t[j + 1].start) && gap_is_separator(text, t[j + 1].end, n_start);
    const auto only_spaces = [&](std::size_t from, std::size_t to) {
      return text.substr(from, to - from).find_first_not_of(' ') == std::string_view::npos;
    };
    const bool counts = pair && is_number_token(n) &&
                        (is_number_token(p) || (is_dose_unit(p.text) && j >= 2 && only_spaces(t[j - 2].end, p.start) &&
                                                is_number_token(t[j - 2])));
    if (counts) {
      spans.emplace_back(p_end, n_start);
      j += 3;
    } else {
      j += 1;
    }
  }
  if (spans.empty()) return std::string(text);

  std::string out;
  out.reserve(text.size() + spans.size() * kDoseMarker.size());
  std::size_t copied = 0;
  for (const auto& [from, to] : spans) {
    out.append(text.substr(copied, from - copied));
    out.append(kDoseMarker);
    copied = to;
  }
  out.append(text.substr(copied));
  return out;
}

// A full stop or comma between two digits belongs to the number ("2.5 mg", "$8,200"), not the end
// of a clause or sentence: taking it for one would cut the number in two.
bool is_inside_number(std::string_view text, std::size_t pos) {
  return (text[pos] == '.' || text[pos] == ',') && pos > 0 && pos + 1 < text.size() &&
         text::is_ascii_digit(text[pos - 1]) && text::is_ascii_digit(text[pos + 1]);
}

// Abbreviations written with a full stop that a name or a time goes on after ("Acme Roofing Inc.",
// "Dr. Lee").
constexpr std::array<std::string_view, 12> kAbbreviations{"mr", "mrs", "ms", "dr",  "st",   "jr",
                                                          "sr", "inc", "co", "ltd", "corp", "ave"};

// A full stop inside a word ("p.m", "acme.com") or closing an abbreviation ("a.m.", "e.g.", "Inc.",
// "St.") ends no clause.
bool is_abbreviation_stop(std::string_view text, std::size_t pos) {
  if (pos + 1 < text.size() && text::is_alphanumeric(utf8::char_at(text, pos + 1).ch)) return true;
  const std::string_view word = text::last_white_space_word(text.substr(0, pos));
  if (word.find('.') == std::string_view::npos) return text::contains_word(kAbbreviations, text::ascii_lowercase(word));
  // Letters in ones and twos between full stops ("p.m", "e.g", "U.S"), not an address ("acme.com").
  std::size_t letters = 0;
  for (const char c : word) {
    if (c == '.') {
      if (letters == 0) return false;
      letters = 0;
    } else if (!text::is_ascii_letter(c) || ++letters > 2) {
      return false;
    }
  }
  return letters > 0;
}

bool is_clause_end(std::string_view text, std::size_t pos) {
  const char ch = text[pos];
  const bool mark = ch == '\n' || ch == '!' || ch == ',' || ch == '.' || ch == ':' || ch == ';' || ch == '?';
  return mark && !is_inside_number(text, pos) && !(ch == '.' && is_abbreviation_stop(text, pos));
}

// The clause starts a sentence: nothing but white space, or a sentence end, before it.
bool opens_sentence(std::string_view text, std::size_t clause_start) {
  const std::string_view before = text::trim_white_space_end(text.substr(0, clause_start));
  if (before.empty()) return true;
  const char ch = before.back();
  return ch == '\n' || ch == '!' || ch == '?' || (ch == '.' && !is_abbreviation_stop(text, before.size() - 1));
}

bool starts_with_uppercase(std::string_view word) {
  return !word.empty() && text::is_uppercase(utf8::char_at(word, 0).ch);
}

// An amount counts as a number: "$9,100" starts with its digits after the currency sign.
bool starts_with_digit(std::string_view word) {
  const std::size_t digits = utf8::skip_forward(word, 0, text::is_currency_symbol);
  return digits < word.size() && text::is_ascii_digit(word[digits]);
}

struct ClauseWord {
  std::size_t start;
  std::string_view text;
};

std::vector<ClauseWord> whitespace_words(std::string_view text, std::size_t offset) {
  std::vector<ClauseWord> words;
  for (const std::string_view word : text::split_words(text)) {
    words.push_back({offset + static_cast<std::size_t>(word.data() - text.data()), word});
  }
  return words;
}

// Where the retracted words begin for a trigger between text[..match] and text[end..]; absent when
// nothing before the trigger matches the correction.
std::optional<std::size_t> correction_cut(std::string_view text, std::size_t match, std::size_t end) {
  std::size_t clause_start = match;
  while (clause_start > 0 && !is_clause_end(text, clause_start - 1)) --clause_start;

  const std::string_view correction = text::first_white_space_word(text.substr(end));
  const std::string correction_key = normalize_alnum_lower(correction);
  const std::vector<ClauseWord> clause =
      whitespace_words(text.substr(clause_start, match - clause_start), clause_start);
  if (correction_key.empty() || clause.empty()) return std::nullopt;

  const std::size_t window = std::min<std::size_t>(6, clause.size());
  for (std::size_t i = 0; i < window; ++i) {
    const ClauseWord& word = clause[clause.size() - 1 - i];
    if (normalize_alnum_lower(word.text) == correction_key) return word.start;
  }
  if (clause.size() >= 2 && starts_with_uppercase(clause.back().text) && starts_with_uppercase(correction)) {
    // The whole name goes ("Capital Auto Credit"), but never the capital that opens a sentence.
    std::size_t first = clause.size() - 1;
    while (first > 0 && starts_with_uppercase(clause[first - 1].text)) --first;
    if (first == 0 && opens_sentence(text, clause_start)) first = 1;
    return clause[first].start;
  }
  if (starts_with_digit(correction)) {
    for (std::size_t i = 0; i < window; ++i) {
      const ClauseWord& word = clause[clause.size() - 1 - i];
      if (starts_with_digit(word.text)) return word.start;
    }
  }
  return std::nullopt;
}

// Rewrites the text in place as text[..keep_end] without trailing white space, a space when
// `space`, then text[resume..].
void splice(std::string& text, std::size_t keep_end, std::size_t resume, bool space) {
  const std::size_t kept = text::trim_white_space_end(std::string_view(text).substr(0, keep_end)).size();
  if (space && resume > kept) {
    text[kept] = ' ';
    text.erase(kept + 1, resume - kept - 1);
  } else {
    text.erase(kept, resume - kept);
    if (space) text.insert(text.begin() + static_cast<std::ptrdiff_t>(kept), ' ');
  }
}

std::string collapse_triggers(std::string text) {
  for (const std::string_view trigger : kSelfCorrectionTriggers) {
    std::size_t search = 0;
    while (search <= text.size()) {
      const auto found = find_ascii_caseless(std::string_view(text).substr(search), trigger);
      if (!found) break;
      const std::size_t match = search + *found;
      const std::size_t end = match + trigger.size();
      const auto cut = correction_cut(text, match, end);
      if (!cut) {
        search = end;
        continue;
      }
      const bool space = !text::trim_white_space_end(std::string_view(text).substr(0, *cut)).empty();
      splice(text, *cut, end, space);
      search = std::min(*cut, text.size());
    }
  }
  return text;
}

bool ends_sentence_at(std::string_view text, std::size_t pos) {
  const char ch = text[pos];
  // A full stop inside a word ("acme.com", "p.m") ends no sentence.
  if (ch == '.' && pos + 1 < text.size() && text::is_alphanumeric(utf8::char_at(text, pos + 1).ch)) return false;
  return (ch == '\n' || ch == '!' || ch == '.' || ch == '?') && !is_inside_number(text, pos);
}

// The words said after the command start the sentence again, so they start with a capital.
void capitalize_at(std::string& text, std::size_t pos) {
  if (pos >= text.size()) return;
  const utf8::CharAt first = utf8::char_at(text, pos);
  if (!text::is_lowercase(first.ch)) return;
  std::string upper;
  text::push_mapped_chars(upper, text::upper_mapping(first.ch));
  text.replace(pos, first.len, upper);
}

// Position just after the last sentence end in text[..end], or 0.
std::size_t after_last_sentence_end(std::string_view text, std::size_t end) {
  while (end > 0 && !ends_sentence_at(text, end - 1)) --end;
  return end;
}

std::string retract_restarts(std::string text) {
  for (const std::string_view phrase : kRestartPhrases) {
    std::size_t search = 0;
    while (search <= text.size()) {
      const auto found = find_ascii_caseless(std::string_view(text).substr(search), phrase);
      if (!found) break;
      const std::size_t match = search + *found;
      const std::size_t end = match + phrase.size();
      const bool word_start = match == 0 || !text::is_alphanumeric(utf8::char_before(text, match).ch);
      const bool command_mark =
          end < text.size() && (text[end] == '!' || text[end] == ',' || text[end] == '.' || text[end] == ';');
      if (!word_start || !command_mark) {
        search = end;
        continue;
      }
      std::size_t start = after_last_sentence_end(text, match);
      if (start > 0 && text::trim_white_space_start(std::string_view(text).substr(start, match - start)).empty()) {
        // The command follows a finished sentence: that sentence is what it retracts.
        start = after_last_sentence_end(text, start - 1);
      }
      std::size_t resume = end + 1;
      while (resume < text.size() && text[resume] == ' ') ++resume;
      const bool space = start > 0 && resume < text.size();
      splice(text, start, resume, space);
      const std::size_t kept = text::trim_white_space_end(std::string_view(text).substr(0, start)).size();
      capitalize_at(text, space ? kept + 1 : kept);
      search = std::min(start, text.size());
    }
  }
  return text;
}

std::string collapse(std::string_view input) {
  std::string text = mark_dose_corrections(input);
  text = collapse_triggers(std::move(text));
  text = retract_restarts(std::move(text));
  text::collapse_space_runs(text);
  text = std::string(text::trim_white_space(text));
  return text;
}

}  // namespace

bool gap_is_separator(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t spaces = 0;
  std::size_t commas = 0;
  for (std::size_t i = from; i < to && i < text.size(); ++i) {
    if (text[i] == ' ') {
      ++spaces;
    } else if (text[i] == ',') {
      ++commas;
    } else {
      return false;
    }
  }
  return spaces >= 1 && commas <= 1;
}

std::string normalize_alnum_lower(std::string_view word) {
  std::string kept;
  kept.reserve(word.size());
  for (std::size_t pos = 0; pos < word.size();) {
    const utf8::CharAt c = utf8::char_at(word, pos);
    if (text::is_alphanumeric(c.ch)) kept.append(word.substr(pos, c.len));
    pos = c.end();
  }
  return text::lowercase_full(kept);
}

std::string collapse_self_corrections(std::string_view text) {
  if (utf8::is_valid(text)) return collapse(text);
  return collapse(utf8::sanitize(text));
}

}  // namespace ferrowhistle::cleanup
