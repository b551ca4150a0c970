/*
 * Cuts page text into tokens and gives each the marks a search for terms needs. One forward pass
 * builds the tokens while two flags, sentence and line, wait for the next token to take and clear
 * them; punctuation is written back onto the token before it. A second pass marks the tokens in
 * capital-letter lines, since a line can be judged only once it is seen whole. The tokens are
 * views, so the page text must outlive them.
 */
#include "services/doc_terms/candidate_tokens.h"

#include <algorithm>
#include <utility>

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::doc_terms {
namespace {

bool is_token_char(char32_t c) { return text::is_alphabetic(c) || text::is_numeric(c); }
bool is_joiner(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'-'; }

// Gives false at the end of the text, so a joiner standing last on the page is not drawn into a
// token.
bool token_char_at(std::string_view text, std::size_t pos) {
  return pos < text.size() && is_token_char(utf8::decode(text, pos).scalar);
}

// Byte ranges of the lines with at least two letters and no lower-case letter.
std::vector<std::pair<std::size_t, std::size_t>> caps_lines(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::size_t line_start = 0;
  while (line_start <= text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    int letters = 0;
    bool lower = false;
    for (std::size_t pos = line_start; pos < line_end && !lower;) {
      const auto decoded = utf8::decode(text, pos);
      if (text::is_alphabetic(decoded.scalar)) ++letters;
      if (text::is_lowercase(decoded.scalar)) lower = true;
      pos += decoded.length;
    }
    // With two letters as the least, a line such as "A." or "12" does not count as capitals;
    // digits and signs have no say.
    if (letters >= 2 && !lower) ranges.emplace_back(line_start, line_end);
    line_start = line_end + 1;
  }
  return ranges;
}

// After a line feed at pos: an empty line, or a line opening a bullet or heading, starts a sentence.
bool line_feed_starts_sentence(std::string_view text, std::size_t pos) {
  const std::string_view rest = text.substr(pos + 1);
  if (rest.starts_with('\n') || rest.starts_with("\r\n")) return true;
  const std::size_t first = rest.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const std::string_view line = rest.substr(first);
  return line.starts_with('-') || line.starts_with('*') || line.starts_with('#') || line.starts_with("\u2022");
}

}  // namespace

CaseShape case_shape(std::string_view token) {
  if (token.empty()) return CaseShape::Other;
  int letters = 0;
  int upper = 0;
  bool lower = false;
  for (std::size_t pos = 0; pos < token.size();) {
    const auto decoded = utf8::decode(token, pos);
    if (text::is_alphabetic(decoded.scalar)) ++letters;
    if (text::is_uppercase(decoded.scalar)) ++upper;
    if (text::is_lowercase(decoded.scalar)) lower = true;
    pos += decoded.length;
  }
  const char32_t first = utf8::decode(token, 0).scalar;
  // Digits and hyphens are not counted as letters: "COVID-19" has 5 letters, all 5 upper-case, and
  // is AllCaps. "McDonald" has lower-case letters and is Capitalised, as is the lone letter "A".
  if (text::is_uppercase(first)) {
    if (lower) return CaseShape::Capitalised;
    if (letters >= 2 && upper == letters) return CaseShape::AllCaps;
    if (letters == 1) return CaseShape::Capitalised;
    return CaseShape::Other;
  }
  // A later capital rules out Lower, so "iPhone" is Other; so is "3M", which starts with no
  // letter.
  if (text::is_lowercase(first)) return upper == 0 ? CaseShape::Lower : CaseShape::Other;
  return CaseShape::Other;
}

std::vector<DocToken> tokenize_page(std::string_view text) {
  std::vector<DocToken> tokens;
  bool sentence = true;
  bool line = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = utf8::decode(text, pos);
    const char32_t c = decoded.scalar;
    if (is_token_char(c)) {
      std::size_t end = pos + decoded.length;
      // A joiner is taken only when a token character follows: "Smith-Jones" is one token, while
      // the hyphen in "well- known" ends the first.
      while (end < text.size()) {
        const auto next = utf8::decode(text, end);
        if (is_token_char(next.scalar)) {
          end += next.length;
        } else if (is_joiner(next.scalar) && token_char_at(text, end + next.length)) {
          end += next.length;
        } else {
          break;
        }
      }
      std::string_view token = text.substr(pos, end - pos);
      // The record's end shrinks with the stripped text, but pos moves on to the full end, so the
      // possessive leaves no stray token "s".
      if (token.size() >= 2 && token.ends_with("'s")) token.remove_suffix(2);
      if (token.size() >= 4 && token.ends_with("\u2019s")) token.remove_suffix(4);
      DocToken record{
          .text = token, .start = pos, .end = pos + token.size(), .sentence_start = sentence, .line_start = line};
      sentence = false;
      line = false;
      pos = end;
      const std::string lowered = text::lowercase_full(token);
      // Stepping over the full stop keeps it from the sentence check below, so in "Smith v. Jones"
      // the token "Jones" is not marked as a sentence start.
      if ((lowered == "v" || lowered == "vs") && pos < text.size() && text[pos] == '.') {
        record.is_abbrev = true;
        ++pos;
      }
      tokens.push_back(record);
      continue;
    }
    pos += decoded.length;
    const bool sentence_mark = c == U'.' || c == U'!' || c == U'?' || c == U':' || c == U';' || c == U'\u2022';
    if (c == U'\n') {
      line = true;
      if (line_feed_starts_sentence(text, pos - 1)) sentence = true;
      continue;
    }
    if (text::is_white_space(c)) continue;
    if (sentence_mark) sentence = true;
    // Quote marks put no punctuation mark on the token before them and leave a pending sentence
    // start in place for the quoted word.
    if (c == U'"' || c == U'\'' || c == U'\u201C' || c == U'\u201D') continue;
    if (!tokens.empty() && !tokens.back().is_abbrev) tokens.back().punct_after = true;
  }
  const auto ranges = caps_lines(text);
  for (auto& token : tokens) {
    token.in_caps_line = std::ranges::any_of(
        ranges, [&](const auto& range) { return token.start >= range.first && token.start < range.second; });
  }
  return tokens;
}

}  // namespace ferrowhistle::doc_terms
