/*
 * Rewrites spoken or loosely written case citations in one fixed form. collect_case_citation_edits
 * scans the tokens for a reporter and works outwards from it: the volume is the number ending just
 * before it, the page and an optional year follow it, and case_citation_edit walks back over the
 * second party's name to the "v" word. A citation that fails a check gets no edit. Tokens hold
 * lowercased text, so capitals are tested on the original text through the byte offsets, which the
 * edits use too.
 */
#include "services/context_rules/case_citations.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "services/context_rules/rule_words.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::context_rules {

namespace {

struct Reporter {
  std::string_view key;
  std::string_view form;
};

// Keys are the reporter's tokens lowercased and run together, as reporter_at builds them: "F.
// Supp. 2d" is read as "f", "supp", "2", "d" and gives "fsupp2d". A key that needs more than
// kMaxReporterTokens tokens would never match.
constexpr std::array<Reporter, 40> kLegalReporters = {{
    {"us", "U.S."},
    {"sct", "S. Ct."},
    {"led", "L. Ed."},
    {"led2d", "L. Ed. 2d"},
    {"f", "F."},
    {"f2d", "F.2d"},
    {"f3d", "F.3d"},
    {"f4th", "F.4th"},
    {"fsupp", "F. Supp."},
    {"fsupp2d", "F. Supp. 2d"},
    {"fsupp3d", "F. Supp. 3d"},
    {"fsup", "F. Supp."},
    {"fsup2d", "F. Supp. 2d"},
    {"fsup3d", "F. Supp. 3d"},
    {"fappx", "F. App'x"},
    {"frd", "F.R.D."},
    {"br", "B.R."},
    {"a2d", "A.2d"},
    {"a3d", "A.3d"},
    {"p2d", "P.2d"},
    {"p3d", "P.3d"},
    {"ne2d", "N.E.2d"},
    {"ne3d", "N.E.3d"},
    {"nw2d", "N.W.2d"},
    {"se2d", "S.E.2d"},
    {"sw2d", "S.W.2d"},
    {"sw3d", "S.W.3d"},
    {"so2d", "So. 2d"},
    {"so3d", "So. 3d"},
    {"calrptr", "Cal. Rptr."},
    {"calrptr2d", "Cal. Rptr. 2d"},
    {"calrptr3d", "Cal. Rptr. 3d"},
    {"calapp4th", "Cal. App. 4th"},
    {"calapp5th", "Cal. App. 5th"},
    {"cal4th", "Cal. 4th"},
    {"cal5th", "Cal. 5th"},
    {"nys2d", "N.Y.S.2d"},
    {"nys3d", "N.Y.S.3d"},
    {"ny2d", "N.Y.2d"},
    {"ny3d", "N.Y.3d"},
}};

// Words after which a full stop belongs to the party's name, in lowercase and without the dot.
// Keep the array size in step with the list: too small fails to compile, too large leaves empty
// entries at the end.
constexpr std::array<std::string_view, 28> kPartyAbbreviations = {
    "inc",  "co",  "corp", "ltd", "llc", "llp", "lp", "bros", "no",  "dept", "assn", "ass", "natl", "intl",
    "univ", "mfg", "cnty", "st",  "jr",  "sr",  "dr", "mr",   "mrs", "ms",   "u",    "s",   "n",    "y"};

// Words that may stand in lowercase inside the second party's name, as in "Bank of America",
// though not as its first word.
constexpr std::array<std::string_view, 13> kNameParticles = {"of",  "de",  "la",  "ex",  "in",  "re", "and",
                                                             "the", "for", "del", "von", "van", "rel"};

constexpr char32_t kEllipsis = 0x2026;
constexpr int kMaxPartyBWords = 11;
constexpr std::size_t kMaxReporterTokens = 6;

bool is_party_abbreviation(std::string_view word) { return key_in(word, kPartyAbbreviations); }
bool is_versus(std::string_view word) { return word == "v" || word == "vs" || word == "versus"; }

bool starts_uppercase(const CitationText& ct, std::size_t i) {
  return utf8::char_at_is(ct.text, ct[i].start, text::is_uppercase);
}

// First character an ASCII capital, an uppercase letter or an ASCII digit.
bool is_capitalised(const CitationText& ct, std::size_t i) {
  return text::is_ascii_digit(ct.text[ct[i].start]) || starts_uppercase(ct, i);
}

bool written_against_digits(const CitationText& ct, std::size_t i) {
  return i > 0 && ct[i - 1].is_digits() && ct.gap_after(i - 1).empty();
}

// What token i adds to a reporter key; none ends the key.
std::optional<std::string> reporter_key_part(const CitationText& ct, std::size_t i) {
  const std::string& word = ct[i].text;
  if (ct[i].is_digits()) {
    // Only a single digit from 2 to 5 can be part of a key, so a page such as "123" ends it.
    if (word.size() == 1 && word[0] >= '2' && word[0] <= '5') return word;
    return std::nullopt;
  }
  if (word == "second") return "2d";
  if (word == "third") return "3d";
  if (word == "fourth") return "4th";
  if (word == "fifth") return "5th";
  if (word == "two") return "2";
  if (word == "three") return "3";
  if (word == "four") return "4";
  if (word == "five") return "5";
  // The table spells these series "2d" and "3d", so "2nd" and "3rd" lose their extra letter; the
  // "th" of "4th" passes through the length test below.
  if ((word == "nd" || word == "rd") && written_against_digits(ct, i)) return "d";
  if (word.size() <= 5 && std::all_of(word.begin(), word.end(), text::is_ascii_letter)) return word;
  return std::nullopt;
}

struct ReporterMatch {
  std::string_view form;
  std::size_t last = 0;
};

// Grows the key token by token from p and keeps the last one the table knows, so the longest
// reporter wins. "F. Supp. 2d 45" matches at "f", "fsupp" and "fsupp2d"; "fsupp2" matches nothing
// but doesn't stop the walk, while "45" does.
std::optional<ReporterMatch> reporter_at(const CitationText& ct, std::size_t p) {
  std::string key;
  std::optional<ReporterMatch> match;
  for (std::size_t i = p; i < ct.size() && i < p + kMaxReporterTokens; ++i) {
    if (i > p && !is_short_gap(ct.gap_after(i - 1))) break;
    const auto part = reporter_key_part(ct, i);
    if (!part) break;
    key += *part;
    for (const auto& reporter : kLegalReporters) {
      if (reporter.key == key) match = ReporterMatch{reporter.form, i};
    }
  }
  // A lone lowercase letter is no reporter: the "f" of "350f 20" gets this far only because it is
  // written against digits.
  if (match && match->last == p && ct[p].text.size() == 1 && !text::is_ascii_upper(ct.text[ct[p].start])) {
    return std::nullopt;
  }
  return match;
}

struct Page {
  std::string page;
  std::optional<std::string> year;
  std::size_t last_token = 0;  // last token of the page (or of a spoken page and year)
  std::size_t end = 0;         // byte offset where the citation ends
};

bool is_year(std::string_view digits) {
  if (digits.size() != 4) return false;
  const int value = std::stoi(std::string(digits));
  return value >= 1750 && value <= 2099;
}

bool is_page(std::string_view digits) { return !digits.empty() && digits.size() <= 5 && digits.front() != '0'; }

// Splits one run of spoken groups into page and year. "one twenty three nineteen ninety nine"
// gives 1, 23, 19, 99: the last two form 1999, the rest 123. "one twenty three two thousand six"
// gives 1, 23, 2006, where the last group alone is the year.
std::optional<Page> spoken_page_and_year(const CitationText& ct, std::size_t index) {
  const auto spoken = spoken_number_groups(ct, index);
  const auto& groups = spoken.groups;
  if (groups.size() < 2) return std::nullopt;
  const std::size_t last = spoken.next - 1;
  if (!citation_may_end_at(ct.text, ct[last].end)) return std::nullopt;
  auto join = [&](std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t g = from; g < to; ++g) out += groups[g];
    return out;
  };
  for (std::size_t year_groups : {std::size_t{2}, std::size_t{1}}) {
    if (groups.size() < year_groups + 1) continue;
    const std::size_t split = groups.size() - year_groups;
    std::string year = join(split, groups.size());
    std::string page = join(0, split);
    if (is_year(year) && is_page(page)) return Page{std::move(page), std::move(year), last, ct[last].end};
  }
  return std::nullopt;
}

std::optional<Page> page_at(const CitationText& ct, std::size_t index) {
  // Tried first, because parse_number_at would join a spoken page and year into one number such as
  // 1231999 and refuse it for its length.
  if (ct[index].is_letters()) {
    if (auto spoken = spoken_page_and_year(ct, index)) return spoken;
  }
  const auto page = parse_number_at(ct, index, 5);
  if (!page) return std::nullopt;
  Page result{page->digits, std::nullopt, page->index - 1, ct[page->index - 1].end};
  if (page->index < ct.size()) {
    const auto gap = ct.gap_after(page->index - 1);
    if (gap == " " || gap == ", " || gap == " (" || gap == ", (") {
      const auto year = parse_number_at(ct, page->index, 4);
      if (year && is_year(year->digits)) {
        const std::size_t year_end = ct[year->index - 1].end;
        // A year in brackets counts only with its closing bracket, which the edit then covers too.
        // A bare year counts only where the citation may end: "123 1999 cases" keeps 123 as the
        // page and leaves 1999 alone.
        if (gap.back() == '(') {
          if (year_end < ct.text.size() && ct.text[year_end] == ')') {
            result.year = year->digits;
            result.end = year_end + 1;
          }
        } else if (citation_may_end_at(ct.text, year_end)) {
          result.year = year->digits;
          result.end = year_end;
        }
      }
    }
  }
  // Without a year, the page must not run straight into a letter or digit, as in "123a".
  if (!result.year && utf8::char_at_is(ct.text, result.end, text::is_alphanumeric)) return std::nullopt;
  return result;
}

bool is_party_gap(std::string_view gap) {
  for (std::size_t pos = 0; pos < gap.size();) {
    const auto decoded = utf8::decode(gap, pos);
    const char32_t c = decoded.scalar;
    if (!decoded.valid || !(c == ' ' || c == '&' || c == '\'' || c == ',' || c == '-' || c == '.' || c == 0x2019)) {
      return false;
    }
    pos += decoded.length;
  }
  return true;
}

// The gap between a "v" word and the volume when party B is missing.
bool is_elided_party_gap(std::string_view gap) {
  if (gap.size() > 8 || gap.find(' ') == std::string_view::npos) return false;
  for (std::size_t pos = 0; pos < gap.size();) {
    const auto decoded = utf8::decode(gap, pos);
    const char32_t c = decoded.scalar;
    if (!decoded.valid || !(c == ' ' || c == ',' || c == '.' || c == kEllipsis)) return false;
    pos += decoded.length;
  }
  return true;
}

// Builds the edit of a citation whose volume starts at token volume_index, or nothing.
std::optional<TextEdit> case_citation_edit(const CitationText& ct, std::size_t volume_index, std::string_view volume,
                                           std::string_view form, const Page& page) {
  const std::size_t v_index = volume_index;
  if (v_index == 0) return std::nullopt;
  const auto volume_gap = ct.gap_after(v_index - 1);
  if (volume_gap.find('\n') != std::string_view::npos) return std::nullopt;
  const auto trimmed = text::trim_white_space(volume_gap);
  // Between the second party and the volume only white space with at most one comma or full stop
  // may stand. Right after the "v" word the gap is left to is_elided_party_gap.
  if (!is_versus(ct[v_index - 1].text) && !(trimmed.empty() || trimmed == "," || trimmed == ".")) {
    return std::nullopt;
  }

  std::optional<std::size_t> versus;
  std::size_t party_b_words = 0;
  for (std::size_t i = v_index; i-- > 0;) {
    // Token i lies v_index - i places before the volume, so eleven name words put the "v" word at
    // twelve, the furthest allowed.
    if (v_index - i > static_cast<std::size_t>(kMaxPartyBWords) + 1) return std::nullopt;
    if (is_versus(ct[i].text)) {
      versus = i;
      break;
    }
    if (i + 1 < v_index) {
      const auto gap = ct.gap_after(i);
      if (gap.find('\n') != std::string_view::npos || !is_party_gap(gap)) return std::nullopt;
      // A full stop inside the name is taken as a sentence end unless it follows a known
      // abbreviation or a single letter, as in "J. Smith".
      if (gap.find('.') != std::string_view::npos && !is_party_abbreviation(ct[i].text) &&
          utf8::scalar_count(ct[i].text) != 1) {
        return std::nullopt;
      }
    }
    if (!is_capitalised(ct, i) && !key_in(ct[i].text, kNameParticles)) return std::nullopt;
    if (i == 0) return std::nullopt;
    ++party_b_words;
  }
  if (!versus || *versus == 0) return std::nullopt;
  const std::size_t vi = *versus;

  if (party_b_words > 0) {
    const auto gap = ct.gap_after(vi);
    if (!is_capitalised(ct, vi + 1) || (gap != " " && gap != ". ")) return std::nullopt;
  } else if (!is_elided_party_gap(ct.gap_after(vi))) {
    return std::nullopt;
  }
  // Of the first party only the last word is checked, since the edit starts at the "v" word and
  // leaves that name untouched.
  const auto party_a_gap = ct.gap_after(vi - 1);
  if (party_a_gap != " " && party_a_gap != ". ") return std::nullopt;
  if (!is_capitalised(ct, vi - 1)) return std::nullopt;
  if (party_a_gap == ". " && !is_party_abbreviation(ct[vi - 1].text)) return std::nullopt;

  std::string replacement = "v. ";
  if (party_b_words > 0) {
    const std::size_t first = vi + 1;
    const std::size_t last = v_index - 1;
    std::size_t end = ct[last].end;
    // Tokens end before their dot, so the dot of a closing "Corp." has to be taken in here to
    // survive the rewrite.
    if (is_party_abbreviation(ct[last].text) && end < ct.text.size() && ct.text[end] == '.') ++end;
    replacement.append(ct.text.substr(ct[first].start, end - ct[first].start));
    replacement += ", ";
  } else {
    const auto gap = ct.gap_after(vi);
    if (gap.find("...") != std::string_view::npos || gap.find("\u2026") != std::string_view::npos) {
      replacement += "..., ";
    }
  }
  replacement.append(volume);
  replacement += ' ';
  replacement.append(form);
  replacement += ' ';
  replacement += page.page;
  if (page.year) replacement += " (" + *page.year + ")";
  return TextEdit{ct[vi].start, page.end, std::move(replacement)};
}

}  // namespace

void collect_case_citation_edits(const CitationText& ct, std::vector<TextEdit>& edits) {
  std::size_t p = 1;
  while (p < ct.size()) {
    if (!ct[p].is_letters() || !is_short_gap(ct.gap_after(p - 1)) ||
        !(starts_uppercase(ct, p) || written_against_digits(ct, p))) {
      ++p;
      continue;
    }
    const auto reporter = reporter_at(ct, p);
    if (!reporter) {
      ++p;
      continue;
    }
    const auto volume = number_ending_at(ct, p, 4);
    const std::size_t page_index = reporter->last + 1;
    if (!volume || page_index >= ct.size() || !is_short_gap(ct.gap_after(reporter->last))) {
      ++p;
      continue;
    }
    const auto page = page_at(ct, page_index);
    if (!page) {
      ++p;
      continue;
    }
    if (auto edit = case_citation_edit(ct, volume->index, volume->digits, reporter->form, *page)) {
      edits.push_back(std::move(*edit));
    }
    // Goes on after the page even when no edit came out. In "Smith v. Jones, 1 U.S. 2, 3 U.S. 4"
    // both citations walk back to the same "v", so their edits share a start, and apply_text_edits
    // keeps the one pushed first.
    p = page->last_token + 1;
  }
}

}  // namespace ferrowhistle::context_rules
