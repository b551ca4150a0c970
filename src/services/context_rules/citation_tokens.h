#pragma once
// Words of a text for citation formatting, with byte offsets into the text as written, and the
// readers of written and spoken numbers shared by the citation phases.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::context_rules {

enum class CitationTokenKind { digits, letters };

struct CitationToken {
  std::string text;  // this token alone, fully lowercased (its length may differ from end - start)
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive; offsets into the text as written
  CitationTokenKind kind = CitationTokenKind::letters;
  bool is_digits() const { return kind == CitationTokenKind::digits; }
  bool is_letters() const { return kind == CitationTokenKind::letters; }
};

// Tokenises the text as written and lowercases each token on its own, so offsets always land on
// character boundaries of the input even when lowercasing changes byte lengths.
std::vector<CitationToken> tokenize_citation_text(std::string_view text);

// The text and its tokens, with the gap helpers every phase uses.
struct CitationText {
  std::string_view text;
  std::vector<CitationToken> tokens;

  std::size_t size() const { return tokens.size(); }
  const CitationToken& operator[](std::size_t i) const { return tokens[i]; }
  // Text from the end of token i to the start of token i+1 (or to the end of the text).
  std::string_view gap_after(std::size_t i) const;
  // The token as written in the input.
  std::string_view written(std::size_t i) const;
};

// Empty, or at most 4 bytes of ",", "-", "." and spaces.
bool is_short_gap(std::string_view gap);
bool is_citation_end_char(char c);
// The text ends at pos or a citation-end character stands there.
bool citation_may_end_at(std::string_view text, std::size_t pos);

struct NumberGroups {
  std::vector<std::string> groups;  // each in decimal
  std::size_t next = 0;             // index after the last number word used
  std::string joined() const;
};

struct ParsedNumber {
  std::string digits;
  std::size_t index = 0;  // after the number for parse_number_at, its first token for number_ending_at
};

struct SmallNumber {
  int value = 0;
  std::size_t next = 0;
};

bool is_number_word(std::string_view word);

NumberGroups spoken_number_groups(const CitationText& ct, std::size_t index);
std::optional<ParsedNumber> parse_number_at(const CitationText& ct, std::size_t index, std::size_t max_digits);
std::optional<ParsedNumber> number_ending_at(const CitationText& ct, std::size_t index, std::size_t max_digits);
std::optional<SmallNumber> parse_small_number(const CitationText& ct, std::size_t index, int limit);

}  // namespace ferrowhistle::context_rules
