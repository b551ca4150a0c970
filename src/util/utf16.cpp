/*
 * Converts between UTF-8 and UTF-16 and cuts UTF-8 text by its length in UTF-16 units. All three
 * functions rest on one rule: a character from U+10000 up takes two units, a surrogate pair, and
 * any other takes one.
 */
#include "util/utf16.h"

#include "util/utf8.h"

namespace ferrowhistle::utf16 {
namespace {

std::size_t units_of(char32_t ch) { return ch >= 0x10000 ? 2 : 1; }

}  // namespace

std::u16string from_utf8(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (units_of(c.ch) == 2) {
      // U+1F600 leaves v = 0xF600: its upper bits, 0x3D, give 0xD83D and its lower ten, 0x200,
      // give 0xDE00.
      const char32_t v = c.ch - 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c.ch));
    }
    pos = c.end();
  }
  return units;
}

std::optional<std::string> to_utf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // A low surrogate is consumed together with its high one below, so one met here stands alone.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
      utf8::append(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
      ++i;
    } else {
      utf8::append(out, unit);
    }
  }
  return out;
}

std::vector<std::string> split_units(std::string_view text, std::size_t units) {
  std::vector<std::string> pieces;
  std::size_t start = 0, in_piece = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt ch = utf8::char_at(text, pos);
    const std::size_t width = units_of(ch.ch);
    // Testing in_piece > 0 prevents an empty piece before a character wider than the limit. With
    // units = 3, "a", U+1F600, "b" is cut before "b", since 3 + 1 > 3.
    if (in_piece > 0 && in_piece + width > units) {
      pieces.emplace_back(text.substr(start, pos - start));
      start = pos;
      in_piece = 0;
    }
    in_piece += width;
    pos = ch.end();
  }
  // False only for an empty text, which gives no pieces.
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

}  // namespace ferrowhistle::utf16
