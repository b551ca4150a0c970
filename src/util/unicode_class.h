#pragma once
// Character classes. The Unicode ones follow the standard properties and general categories, so
// U+FFFD (what an invalid byte decodes to) belongs to none of them; the ASCII ones look at one
// byte and never match a byte of a multi-byte character.
#include <string_view>

namespace ferrowhistle::text {

// Alphabetic property.
bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No (digits, Roman numerals, superscripts, fractions...).
bool is_numeric(char32_t c);
// Alphabetic, or one of the numeric categories.
bool is_alphanumeric(char32_t c);
// A letter (general category L*) or a decimal digit (Nd): narrower than is_alphanumeric (no
// marks, no Roman numerals, no superscripts), for word matching that has always used exactly this.
bool is_letter_or_decimal_digit(char32_t c);
// White_Space property.
bool is_white_space(char32_t c);
// General category Cc: U+0000 to U+001F and U+007F to U+009F.
constexpr bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }
// Lowercase / Uppercase properties.
bool is_lowercase(char32_t c);
bool is_uppercase(char32_t c);
// General category Sc: "$", the euro and pound signs and the other currency signs.
bool is_currency_symbol(char32_t c);

// Tab, line feed, form feed, carriage return and space.
constexpr bool is_ascii_white_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_letter(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
// "McBurney", "iPhone": an ASCII capital after the first byte.
constexpr bool has_capital_after_first(std::string_view word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (is_ascii_upper(word[i])) return true;
  }
  return false;
}
constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of one ASCII hex digit, -1 for any other character.
constexpr int ascii_hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The printable ASCII characters that are neither letters, digits nor space.
constexpr bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

}  // namespace ferrowhistle::text
