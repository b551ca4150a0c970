/*
 * Sorts characters into classes without keeping any state. Some tests answer ASCII themselves and
 * ask ICU only above it, others go straight to ICU, and white space is a fixed list of code
 * points.
 */
#include "util/unicode_class.h"

#include <unicode/uchar.h>

namespace ferrowhistle::text {

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return is_ascii_letter(static_cast<char>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return is_ascii_digit(static_cast<char>(c));
  const auto type = u_charType(static_cast<UChar32>(c));
  // The Roman numeral U+2167 is a letter number and the superscript U+00B2 an other number, so
  // both count here but not in is_letter_or_decimal_digit.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_letter_or_decimal_digit(char32_t c) { return u_isalnum(static_cast<UChar32>(c)) != 0; }

bool is_white_space(char32_t c) {
  // U+200B and U+FEFF are not in the list, so trim_white_space keeps them.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_currency_symbol(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_CURRENCY_SYMBOL; }

bool is_lowercase(char32_t c) {
  if (c < 0x80) return is_ascii_lower(static_cast<char>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE) != 0;
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return is_ascii_upper(static_cast<char>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0;
}

}  // namespace ferrowhistle::text
