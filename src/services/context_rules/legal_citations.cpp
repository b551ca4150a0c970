/*
 * Rewrites loosely dictated citations into citation form, for example "rule 12 b 6" into "rule
 * 12(b)(6)". A substring check comes first, so that text without a hint of a citation skips
 * tokenising. The tokens are then walked by separate collectors for case names, statutes and court
 * rules, which add their edits to one shared list. The statute and rule matchers return the index
 * after the last token they used, or nothing, in which case they have added no edit. The list is
 * sorted and applied to the original text in one step.
 */
#include "services/context_rules/legal_citations.h"

#include <algorithm>
#include <array>
#include <vector>

#include "services/context_rules/byte_range_edits.h"
#include "services/context_rules/case_citations.h"
#include "services/context_rules/citation_tokens.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::context_rules {

namespace {

// Substrings looked for in the lowercased text. A chance hit, such as " v" in " very", merely lets
// the text through to the collectors; a citation form that contains none of these never reaches
// them.
constexpr std::array<std::string_view, 8> kTriggers = {"rule", " v", "u.s", "usc", "u s", "cfr", "c f r", "c.f.r"};

bool has_trigger(std::string_view text) {
  const std::string lowered = text::lowercase_each_char(text);
  return std::any_of(kTriggers.begin(), kTriggers.end(),
                     [&](std::string_view trigger) { return lowered.find(trigger) != std::string::npos; });
}

// Counts characters, not bytes, so an accented letter of two bytes qualifies. An index past the
// last token is allowed and gives false.
bool is_single_letter_token(const CitationText& ct, std::size_t i) {
  return i < ct.size() && ct[i].is_letters() && utf8::scalar_count(ct[i].text) == 1;
}

// A letter or digit glued to the front of the title number means that the number is part of
// something longer, so the citation is refused.
bool title_is_separate(const CitationText& ct, std::size_t title_index) {
  return title_index == 0 || !utf8::char_before_is(ct.text, ct[title_index].start, text::is_alphanumeric);
}

// Returns the index after the last token used when a statute citation starts its abbreviation
// at token k, adding its edit.
std::optional<std::size_t> statute_at(const CitationText& ct, std::size_t k, std::vector<TextEdit>& edits) {
  // Joins letter tokens until three bytes are reached, so "U.S.C." split into "u", "s", "c" and a
  // single "usc" both give "usc". A longer token may overshoot: "us" followed by "code" gives
  // "uscode", which matches neither abbreviation.
  std::string combined;
  std::size_t j = k;
  while (j < ct.size() && ct[j].is_letters() && combined.size() < 3) {
    if (j > k && !is_short_gap(ct.gap_after(j - 1))) break;
    combined += ct[j].text;
    ++j;
  }
  std::string_view abbreviation;
  if (combined == "usc") abbreviation = "U.S.C.";
  if (combined == "cfr") abbreviation = "C.F.R.";
  if (abbreviation.empty()) return std::nullopt;
  // The abbreviation must start with a capital in the source: "42 USC 1983" goes on, "42 usc 1983"
  // is left alone.
  if (!utf8::char_at_is(ct.text, ct[k].start, text::is_uppercase)) return std::nullopt;

  const auto title = number_ending_at(ct, k, 2);
  if (!title || !title_is_separate(ct, title->index)) return std::nullopt;
  const auto title_gap = ct.gap_after(k - 1);
  if (!title_gap.empty() && title_gap != " ") return std::nullopt;

  if (j >= ct.size()) return std::nullopt;
  const std::string_view gap = ct.gap_after(j - 1);
  std::string_view marker = "§";
  std::size_t number_index = j;
  // The section sign sits in the gap between tokens, not in a token. Once one is found, the gap
  // may hold nothing but signs, spaces and dots. Because marker is a fixed string, "§§" comes out
  // as a single "§".
  if (gap.find("§") != std::string_view::npos) {
    for (std::size_t pos = 0; pos < gap.size();) {
      if (gap.substr(pos).starts_with("§")) {
        pos += std::string_view("§").size();
      } else if (gap[pos] == ' ' || gap[pos] == '.') {
        ++pos;
      } else {
        return std::nullopt;
      }
    }
  } else {
    // Without a sign, the number may follow directly or after one marker word. "42 USC 1983" still
    // gains the default sign and becomes "42 U.S.C. § 1983", while "42 CFR part 2" becomes "42
    // C.F.R. Part 2"; "part" is not accepted after U.S.C.
    if (!is_short_gap(gap)) return std::nullopt;
    const std::string& word = ct[j].text;
    bool marker_word = false;
    if (ct[j].is_letters() && (word == "sec" || word == "section" || word == "sections")) {
      marker_word = true;
    } else if (ct[j].is_letters() && word == "part" && abbreviation == "C.F.R.") {
      marker = "Part";
      marker_word = true;
    }
    if (marker_word) {
      number_index = j + 1;
      if (number_index >= ct.size() || !is_short_gap(ct.gap_after(j))) return std::nullopt;
    }
  }

  const auto number = parse_number_at(ct, number_index, 5);
  if (!number) return std::nullopt;
  std::string section = number->digits;
  std::size_t next = number->index;
  // A letter glued to the number belongs to the section and keeps its written case. With
  // "2000e-5", section grows from "2000" to "2000e" here, and the block below adds "-5".
  if (is_single_letter_token(ct, next) && text::is_ascii_letter(ct.written(next).front()) &&
      ct.gap_after(next - 1).empty()) {
    section += ct.written(next);
    ++next;
  }
  if (next < ct.size() && ct[next].is_digits()) {
    const auto separator = ct.gap_after(next - 1);
    const bool dot_ok = separator == "." && !utf8::char_at_is(ct.text, ct[next].end, text::is_alphanumeric);
    if (dot_ok || separator == "-") {
      section += separator;
      section += ct[next].text;
      ++next;
    }
  }
  // If more letters or digits touch the last token, the section was read only in part, so the
  // whole citation is dropped instead of being cut in the middle.
  if (utf8::char_at_is(ct.text, ct[next - 1].end, text::is_alphanumeric)) return std::nullopt;

  std::string replacement = title->digits;
  replacement += ' ';
  replacement += abbreviation;
  replacement += ' ';
  replacement += marker;
  replacement += ' ';
  replacement += section;
  // The range runs from the title number to the last token used, so the old punctuation and
  // spacing in between disappear with it.
  edits.push_back({ct[title->index].start, ct[next - 1].end, std::move(replacement)});
  return next;
}

void collect_statute_edits(const CitationText& ct, std::vector<TextEdit>& edits) {
  for (std::size_t k = 0; k < ct.size();) {
    if (const auto next = statute_at(ct, k, edits)) {
      k = *next;
    } else {
      ++k;
    }
  }
}

bool is_rules_body_word(std::string_view word) {
  return word == "civil" || word == "criminal" || word == "appellate" || word == "bankruptcy";
}

// Index of the rule number after "rule" at r, or none.
std::optional<std::size_t> rule_number_index(const CitationText& ct, std::size_t r) {
  if (r + 1 >= ct.size()) return std::nullopt;
  if (ct[r + 1].text != "of" || ct.gap_after(r) != " ") return r + 1;
  std::size_t i = r + 2;
  // Accepts at most two body words before "evidence" or "procedure". For "rule of civil procedure
  // 12" with "rule" at r, "civil" is passed at r + 2, "procedure" matches at r + 3 and the result
  // is r + 4. That index can equal ct.size(), so the caller has to check it.
  for (int qualifiers = 0;; ++qualifiers) {
    if (i >= ct.size() || ct.gap_after(i - 1) != " ") return std::nullopt;
    const std::string& word = ct[i].text;
    if (word == "evidence" || word == "procedure") return i + 1;
    if (qualifiers == 2 || !is_rules_body_word(word)) return std::nullopt;
    ++i;
  }
}

std::string uppercase_letter(std::string_view letter) {
  if (letter.size() == 1) return std::string(1, text::ascii_upper(letter[0]));
  return text::uppercase_each_char(letter);
}

std::optional<std::size_t> rule_at(const CitationText& ct, std::size_t r, std::vector<TextEdit>& edits) {
  const auto n = rule_number_index(ct, r);
  if (!n || *n >= ct.size() || ct.gap_after(*n - 1) != " ") return std::nullopt;
  const auto number = parse_number_at(ct, *n, 4);
  if (!number) return std::nullopt;

  // Subdivisions alternate between letter, number from 1 to 99, and capital letter: "rule 26 a 1
  // b" becomes "rule 26(a)(1)(B)". The first token that does not fit ends the loop, and the parts
  // accepted so far are kept for the checks below.
  std::vector<std::string> subdivisions;
  bool spaced = false;
  std::size_t next = number->index;
  while (subdivisions.size() < 3 && next < ct.size()) {
    const auto gap = ct.gap_after(next - 1);
    if (!gap.empty() && gap != " " && gap != "-") break;
    if (subdivisions.size() == 1) {
      if (ct[next].is_digits()) {
        if (ct[next].text.size() > 2 || ct[next].text.front() == '0') break;
        subdivisions.push_back(ct[next].text);
        ++next;
      } else {
        const auto small = parse_small_number(ct, next, 100);
        if (!small || small->value < 1 || small->value > 99) break;
        subdivisions.push_back(std::to_string(small->value));
        next = small->next;
      }
    } else {
      if (!is_single_letter_token(ct, next)) break;
      subdivisions.push_back(subdivisions.empty() ? ct[next].text : uppercase_letter(ct[next].text));
      ++next;
    }
    // Set only after a part has been accepted, so the space before a rejected token does not
    // count.
    if (gap == " ") spaced = true;
  }
  // A lone letter after a space is too weak a sign of a subdivision: "rule 12 b" stays as it is,
  // while "rule 12b" becomes "rule 12(b)".
  if (subdivisions.empty() || (spaced && subdivisions.size() < 2)) return std::nullopt;
  const std::size_t end = ct[next - 1].end;
  if (utf8::char_at_is(ct.text, end, text::is_alphanumeric)) return std::nullopt;
  // In "rule 12b-type motion" the loop stops after "b"; the hyphen with a letter behind it shows
  // that the word goes on, so nothing is changed.
  if (end < ct.text.size() && ct.text[end] == '-' && utf8::char_at_is(ct.text, end + 1, text::is_alphanumeric)) {
    return std::nullopt;
  }
  // "a" and "i" are also ordinary English words, so when spaces were involved the text after the
  // citation must allow it to end there.
  if (spaced && (subdivisions.front() == "a" || subdivisions.front() == "i") && !citation_may_end_at(ct.text, end)) {
    return std::nullopt;
  }
  std::string replacement = number->digits;
  for (const auto& subdivision : subdivisions) replacement += "(" + subdivision + ")";
  edits.push_back({ct[*n].start, end, std::move(replacement)});
  return next;
}

void collect_rule_edits(const CitationText& ct, std::vector<TextEdit>& edits) {
  for (std::size_t r = 0; r < ct.size();) {
    std::optional<std::size_t> next;
    if (ct[r].is_letters() && ct[r].text == "rule") next = rule_at(ct, r, edits);
    r = next ? *next : r + 1;
  }
}

}  // namespace

std::string format_legal_citations(std::string_view text) {
  if (!has_trigger(text)) return std::string(text);
  const CitationText ct{text, tokenize_citation_text(text)};
  if (ct.tokens.empty()) return std::string(text);
  std::vector<TextEdit> edits;
  collect_case_citation_edits(ct, edits);
  collect_statute_edits(ct, edits);
  // The collectors do not look at each other's edits, so ranges may overlap until the list is
  // sorted and applied.
  collect_rule_edits(ct, edits);
  // Equal starts: the longer edit first, so it wins and the shorter one is dropped.
  std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  return apply_text_edits(text, std::move(edits));
}

std::string format_legal_citations_for_edition(std::string_view text, std::optional<std::string_view> edition,
                                               bool enabled) {
  if (!edition || *edition != "legal" || !enabled) return std::string(text);
  return format_legal_citations(text);
}

}  // namespace ferrowhistle::context_rules
