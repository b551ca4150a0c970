/*
 * Reproduces the pages' number, string, white space and rounding rules in functions that keep no
 * state. The export writers build their output from these, so a change here alters the bytes of
 * their files.
 */
#include "services/record_exports/page_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "util/utf8.h"

namespace ferrowhistle::record_exports {

std::string page_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Catches negative zero as well, which prints without its sign. Below this and the next line the
  // value is positive and finite.
  if (value == 0) return "0";
  if (value < 0) return "-" + page_number(-value);
  // The shortest round-trip digits and their exponent, laid out by the language's own rules.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars takes a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0), scientific.data() + scientific.size(),
                  exponent);
  // k is the number of digits and n the place of the decimal point among them. 1234.5 arrives as
  // 1.2345e+03, so k is 5, n is 4 and the point goes after the fourth digit.
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  if (k <= n && n <= 21) return digits + std::string(static_cast<std::size_t>(n - k), '0');
  if (0 < n && n <= 21)
    return digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  // 0.000001 has n = -5 and prints with five zeros after the point; 0.0000001 has n = -6 and falls
  // through to "1e-7".
  if (-6 < n && n <= 0) return "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  const std::string mantissa = k == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
  return fmt::format("{}e{}{}", mantissa, n - 1 < 0 ? "-" : "+", std::abs(n - 1));
}

void append_page_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Without the cast, bytes of multi-byte characters would be negative where char is signed,
        // and would be escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

bool is_page_space(char32_t ch) {
  switch (ch) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return ch >= 0x2000 && ch <= 0x200A;
  }
}

// The words are views into text and are valid only while it lives. Decoding whole characters
// matters because a space such as U+3000 takes three bytes.
std::vector<std::string_view> page_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const utf8::CharAt at = utf8::char_at(text, pos);
    if (is_page_space(at.ch)) {
      if (pos > start) words.push_back(text.substr(start, pos - start));
      start = at.end();
    }
    pos = at.end();
  }
  if (text.size() > start) words.push_back(text.substr(start));
  return words;
}

// 2.5 gives 3 and -2.5 gives -2. Comparing the fraction avoids floor(value + 0.5), which turns
// 0.49999999999999994 into 1.
double page_round(double value) {
  if (!std::isfinite(value)) return value;
  const double below = std::floor(value);
  return value - below >= 0.5 ? below + 1 : below;
}

std::string padded(std::int64_t value, std::size_t width) {
  const std::string digits = std::to_string(value);
  return digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits;
}

}  // namespace ferrowhistle::record_exports
