#pragma once
// Unicode character classes and full case mappings used by the text passes. Classes follow the
// standard properties: alphabetic (Alphabetic), numeric (general categories Nd, Nl, No), white
// space (White_Space), lowercase (Lowercase), uppercase (Uppercase).
#include <cstddef>
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

bool is_alphabetic(char32_t ch);
bool is_numeric(char32_t ch);
bool is_alphanumeric(char32_t ch);
bool is_whitespace(char32_t ch);
bool is_lowercase(char32_t ch);
bool is_uppercase(char32_t ch);

inline bool is_ascii_alnum(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}
inline bool is_ascii_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
inline char ascii_lower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; }

// Full Unicode mappings of a whole text (root locale; lowercasing applies the final-sigma rule).
std::string to_lower_full(std::string_view text);
std::string to_upper_full(std::string_view text);

// One character of a UTF-8 text: its scalar value, start and byte length. An invalid byte reads
// as U+FFFD of length one.
struct CharAt {
  char32_t ch;
  std::size_t pos;
  std::size_t len;
  std::size_t end() const { return pos + len; }
};
CharAt decode_char_at(std::string_view text, std::size_t pos);
inline CharAt char_at(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {byte, pos, 1};
  return decode_char_at(text, pos);
}
// The character that ends at byte `end` (end > 0).
CharAt char_before(std::string_view text, std::size_t end);

// Byte offset past the leading characters that satisfy pred / before the trailing ones.
template <class Pred>
std::size_t skip_forward(std::string_view text, std::size_t pos, Pred pred) {
  while (pos < text.size()) {
    const CharAt c = char_at(text, pos);
    if (!pred(c.ch)) break;
    pos = c.end();
  }
  return pos;
}
template <class Pred>
std::size_t skip_backward(std::string_view text, std::size_t end, Pred pred) {
  while (end > 0) {
    const CharAt c = char_before(text, end);
    if (!pred(c.ch)) break;
    end = c.pos;
  }
  return end;
}

// Common trims.
std::string_view trim_end_whitespace(std::string_view text);
std::string_view trim_start_whitespace(std::string_view text);
// The part from the first to the last alphanumeric character; empty when there is none.
std::string_view trim_to_alphanumeric(std::string_view text);
// The last / first whitespace-separated word; empty when there is none.
std::string_view last_whitespace_word(std::string_view text);
std::string_view first_whitespace_word(std::string_view text);

bool ascii_iequals(std::string_view a, std::string_view b);
bool ascii_istarts_with(std::string_view text, std::string_view prefix);

}  // namespace ferrowhistle::cleanup
