/*
 * Cuts text into digit and letter tokens with byte offsets and reads numbers from them, whether
 * written in digits or spoken. parse_number_at reads forward from a token, through
 * spoken_number_groups for words, and returns the index after the number; number_ending_at works
 * backwards and returns the index where the number starts. Spoken groups are joined as strings of
 * digits, not added up. Number words belong together only across a single space or hyphen.
 */
#include "services/context_rules/citation_tokens.h"

#include <algorithm>
#include <array>
#include <utility>

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::context_rules {

namespace {

using WordValue = std::pair<std::string_view, int>;

// "oh" is a zero inside a number, as in "five oh seven", but spoken_number_groups and
// parse_small_number refuse to begin with it.
constexpr std::array<WordValue, 11> kUnits = {{{"oh", 0},
                                               {"zero", 0},
                                               {"one", 1},
                                               {"two", 2},
                                               {"three", 3},
                                               {"four", 4},
                                               {"five", 5},
                                               {"six", 6},
                                               {"seven", 7},
                                               {"eight", 8},
                                               {"nine", 9}}};
constexpr std::array<WordValue, 10> kTeens = {{{"ten", 10},
                                               {"eleven", 11},
                                               {"twelve", 12},
                                               {"thirteen", 13},
                                               {"fourteen", 14},
                                               {"fifteen", 15},
                                               {"sixteen", 16},
                                               {"seventeen", 17},
                                               {"eighteen", 18},
                                               {"nineteen", 19}}};
constexpr std::array<WordValue, 8> kTens = {{{"twenty", 20},
                                             {"thirty", 30},
                                             {"forty", 40},
                                             {"fifty", 50},
                                             {"sixty", 60},
                                             {"seventy", 70},
                                             {"eighty", 80},
                                             {"ninety", 90}}};
constexpr std::array<WordValue, 2> kMultipliers = {{{"hundred", 100}, {"thousand", 1000}}};

// Zero is a real value in these tables, so callers must test whether a value is present, not
// whether it is non-zero.
template <std::size_t N>
std::optional<int> lookup(const std::array<WordValue, N>& table, std::string_view word) {
  for (const auto& [name, value] : table) {
    if (name == word) return value;
  }
  return std::nullopt;
}

bool is_letters_at(const CitationText& ct, std::size_t i) { return i < ct.size() && ct[i].is_letters(); }

// Token i follows token i-1 after exactly one space or one hyphen.
bool joined_to_previous(const CitationText& ct, std::size_t i) {
  // The bounds check lets callers pass i + 1 at the last token, and a true result proves that
  // token i exists.
  if (i == 0 || i >= ct.size()) return false;
  const auto gap = ct.gap_after(i - 1);
  return gap == " " || gap == "-";
}

std::optional<int> units_value(const CitationText& ct, std::size_t i) {
  return is_letters_at(ct, i) ? lookup(kUnits, ct[i].text) : std::nullopt;
}

// A tens word with an optional non-zero units word after it.
std::optional<SmallNumber> read_tens(const CitationText& ct, std::size_t i) {
  if (!is_letters_at(ct, i)) return std::nullopt;
  const auto tens = lookup(kTens, ct[i].text);
  if (!tens) return std::nullopt;
  if (joined_to_previous(ct, i + 1)) {
    const auto unit = units_value(ct, i + 1);
    // A zero stays a group of its own: "twenty one" gives 21, but "twenty oh" gives 20 and then 0.
    if (unit && *unit != 0) return SmallNumber{*tens + *unit, i + 2};
  }
  return SmallNumber{*tens, i + 1};
}

}  // namespace

std::vector<CitationToken> tokenize_citation_text(std::string_view text) {
  std::vector<CitationToken> tokens;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = utf8::decode(text, pos);
    const bool digit = text::is_ascii_digit(text[pos]);
    const bool letter =
        !digit && decoded.valid && (text::is_ascii_letter(text[pos]) || text::is_alphabetic(decoded.scalar));
    if (!digit && !letter) {
      pos += decoded.length;
      continue;
    }
    const std::size_t start = pos;
    if (digit) {
      while (pos < text.size() && text::is_ascii_digit(text[pos])) ++pos;
      tokens.push_back({std::string(text.substr(start, pos - start)), start, pos, CitationTokenKind::digits});
      continue;
    }
    // A digit ends the run, so "2d" becomes "2" and "d", the pieces from which reporter keys are
    // built.
    while (pos < text.size() && !text::is_ascii_digit(text[pos])) {
      const auto next = utf8::decode(text, pos);
      if (!next.valid || !(text::is_ascii_letter(text[pos]) || text::is_alphabetic(next.scalar))) break;
      pos += next.length;
    }
    // Only the stored copy is lowercased. The offsets refer to the original text, so take lengths
    // from them and not from the copy, whose byte length can differ.
    tokens.push_back(
        {text::lowercase_each_char(text.substr(start, pos - start)), start, pos, CitationTokenKind::letters});
  }
  return tokens;
}

std::string_view CitationText::gap_after(std::size_t i) const {
  // i must be a valid token index; after the last token the gap is the rest of the text.
  const std::size_t from = tokens[i].end;
  const std::size_t to = i + 1 < tokens.size() ? tokens[i + 1].start : text.size();
  return text.substr(from, to - from);
}

std::string_view CitationText::written(std::size_t i) const {
  return text.substr(tokens[i].start, tokens[i].end - tokens[i].start);
}

bool is_short_gap(std::string_view gap) {
  // An empty gap passes too, so tokens written together, such as "3" and "d", count as close.
  return gap.size() <= 4 &&
         std::all_of(gap.begin(), gap.end(), [](char c) { return c == ',' || c == '-' || c == '.' || c == ' '; });
}

bool is_citation_end_char(char c) { return c == '\n' || c == ')' || c == ',' || c == '.' || c == ':' || c == ';'; }

bool citation_may_end_at(std::string_view text, std::size_t pos) {
  return pos >= text.size() || is_citation_end_char(text[pos]);
}

std::string NumberGroups::joined() const {
  std::string out;
  for (const auto& group : groups) out += group;
  return out;
}

bool is_number_word(std::string_view word) {
  return lookup(kUnits, word) || lookup(kTeens, word) || lookup(kTens, word) || lookup(kMultipliers, word);
}

// Collects the groups in which a number is spoken: "five forty seven" gives 5 and 47, "two hundred
// thirty four" the single group 234. The result's next is the first token not used; it equals
// index when nothing was read, so check the groups before relying on next - 1.
NumberGroups spoken_number_groups(const CitationText& ct, std::size_t index) {
  NumberGroups result;
  std::vector<int> values;
  std::size_t i = index;
  while (i < ct.size() && ct[i].is_letters()) {
    if (i > index && !joined_to_previous(ct, i)) break;
    const std::string_view word = ct[i].text;
    if (i == index && word == "oh") break;
    if (const auto tens = read_tens(ct, i)) {
      values.push_back(tens->value);
      i = tens->next;
    } else if (const auto teen = lookup(kTeens, word)) {
      values.push_back(*teen);
      ++i;
    } else if (const auto unit = lookup(kUnits, word)) {
      values.push_back(*unit);
      ++i;
    } else if (const auto multiplier = lookup(kMultipliers, word)) {
      // A multiplier needs a value of one digit before it, so "fifteen hundred" stops after 15 and
      // no group can exceed 9999.
      if (values.empty() || values.back() > 9) break;
      values.back() *= *multiplier;
      ++i;
      std::size_t rest_at = i;
      if (rest_at < ct.size() && ct[rest_at].text == "and" && ct.gap_after(rest_at - 1) == " ") ++rest_at;
      // A trailing "and" without a number after it is not part of the number.
      if (const auto rest = parse_small_number(ct, rest_at, *multiplier == 100 ? 100 : 1000)) {
        values.back() += rest->value;
        i = rest->next;
      }
    } else {
      break;
    }
  }
  // Each value becomes its own string, so that joined() makes "547" of 5 and 47, and "507" of 5, 0
  // and 7.
  for (int value : values) result.groups.push_back(std::to_string(value));
  result.next = i;
  return result;
}

std::optional<ParsedNumber> parse_number_at(const CitationText& ct, std::size_t index, std::size_t max_digits) {
  if (index >= ct.size()) return std::nullopt;
  if (ct[index].is_digits()) {
    const std::string& digits = ct[index].text;
    if (digits.size() > max_digits || digits.front() == '0') return std::nullopt;
    return ParsedNumber{digits, index + 1};
  }
  const auto groups = spoken_number_groups(ct, index);
  if (groups.groups.empty()) return std::nullopt;
  std::string digits = groups.joined();
  // As with written digits, a number that is too long or starts with zero is refused whole, not
  // shortened.
  if (digits.size() > max_digits || digits.front() == '0') return std::nullopt;
  return ParsedNumber{std::move(digits), groups.next};
}

// Here index is the token after the number. For words, it goes back to the first adjoining number
// word, then tries each start from the left and takes the first reading that ends exactly at index
// and fits max_digits, so the longest such reading wins. In "oh five forty seven" the start at
// "oh" is skipped and "five" gives 547.
std::optional<ParsedNumber> number_ending_at(const CitationText& ct, std::size_t index, std::size_t max_digits) {
  if (index == 0 || index > ct.size()) return std::nullopt;
  const std::size_t last = index - 1;
  if (ct[last].is_digits()) {
    auto parsed = parse_number_at(ct, last, max_digits);
    if (!parsed) return std::nullopt;
    return ParsedNumber{std::move(parsed->digits), last};
  }
  if (!is_number_word(ct[last].text)) return std::nullopt;
  std::size_t first = last;
  while (first > 0 && ct[first - 1].is_letters() && is_number_word(ct[first - 1].text) &&
         joined_to_previous(ct, first)) {
    --first;
  }
  for (std::size_t start = first; start <= last; ++start) {
    if (ct[start].text == "oh") continue;
    auto parsed = parse_number_at(ct, start, max_digits);
    // A reading can stop early: in "twenty hundred five" the one from "twenty" ends before
    // "hundred", and only "five" reaches index.
    if (parsed && parsed->index == index) return ParsedNumber{std::move(parsed->digits), start};
  }
  return std::nullopt;
}

// Reads what follows a multiplier: below 100 after "hundred", below 1000 after "thousand". For
// "two thousand three hundred forty five" it takes "three hundred", calls itself for the 45 and
// returns 345. The joined test also guards the access to token index.
std::optional<SmallNumber> parse_small_number(const CitationText& ct, std::size_t index, int limit) {
  if (!joined_to_previous(ct, index) || !ct[index].is_letters()) return std::nullopt;
  if (const auto tens = read_tens(ct, index)) return tens;
  const std::string_view word = ct[index].text;
  if (const auto teen = lookup(kTeens, word)) return SmallNumber{*teen, index + 1};
  const auto unit = lookup(kUnits, word);
  if (!unit || word == "oh") return std::nullopt;
  if (limit > 100 && joined_to_previous(ct, index + 1) && ct[index + 1].text == "hundred") {
    SmallNumber result{*unit * 100, index + 2};
    // With the limit at 100 the inner call can't take another "hundred", so the recursion goes one
    // level deep.
    if (const auto rest = parse_small_number(ct, index + 2, 100)) {
      result.value += rest->value;
      result.next = rest->next;
    }
    return result;
  }
  return SmallNumber{*unit, index + 1};
}

}  // namespace ferrowhistle::context_rules
