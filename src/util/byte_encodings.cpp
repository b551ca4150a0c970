/*
 * Turns UTF-16 or Windows-1252 bytes into UTF-8, appending one character at a time. Neither
 * decoder reports failure: a lone surrogate or an unassigned byte becomes the replacement
 * character.
 */
#include "util/byte_encodings.h"

#include <array>
#include <cstdint>

#include "util/utf8.h"

namespace ferrowhistle::text {
namespace {

constexpr bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Bytes 80 to 9F; 0 marks the unassigned ones.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

// A byte order mark is not looked for: the caller names the order, and a mark in the input is
// decoded like any other character.
std::string decode_utf16(std::string_view bytes, ByteOrder order) {
  // The division drops an odd last byte: 5 bytes give 2 units.
  const std::size_t units = bytes.size() / 2;
  const auto unit_at = [&](std::size_t i) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    return order == ByteOrder::LittleEndian ? (char32_t{second} << 8) | first : (char32_t{first} << 8) | second;
  };
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = unit_at(i);
    if (is_high_surrogate(unit) && i + 1 < units && is_low_surrogate(unit_at(i + 1))) {
      // For example D83D DE00 gives 10000 + F400 + 200 = 1F600 (hexadecimal).
      utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(i + 1) - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      // Only this unit is replaced; the one after it is decoded on its own.
      utf8::append(out, utf8::kReplacement);
    } else {
      utf8::append(out, unit);
    }
  }
  return out;
}

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte <= 0x9F) {
      const char32_t mapped = kWindows1252High[byte - 0x80];
      utf8::append(out, mapped == 0 ? utf8::kReplacement : mapped);
    } else {
      // Outside 80 to 9F the byte's value is the code point: E9 becomes U+00E9.
      utf8::append(out, byte);
    }
  }
  return out;
}

}  // namespace ferrowhistle::text
