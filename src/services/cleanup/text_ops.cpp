/*
 * Maps single characters to upper or lower case and offers small string operations, some of them
 * built on these mappings. ASCII is answered by arithmetic, while other characters go through
 * ICU's UTF-16 string functions, which can return several characters for one. Since
 * fold_case_chars maps each character alone, rules that depend on neighbouring letters do not
 * apply there.
 */
#include "services/cleanup/text_ops.h"

#include <unicode/ustring.h>

#include "services/cleanup/unicode_chars.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

using Utf16Mapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

CaseMapping map_char(char32_t ch, Utf16Mapper mapper) {
  // Two units are enough for one character, since those above U+FFFF become a surrogate pair.
  UChar source[2];
  int32_t source_length = 0;
  UBool error = false;
  U16_APPEND(source, source_length, 2, static_cast<UChar32>(ch), error);
  // A value above U+10FFFF has no UTF-16 form and maps to itself.
  if (error) return {{ch}, 1};
  // A full mapping never exceeds three characters, i.e. six UTF-16 units.
  UChar mapped[8];
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale name selects ICU's root locale, so the result does not follow the system
  // language, as with the Turkish dotless i.
  const int32_t length = mapper(mapped, 8, source, source_length, "", &status);
  if (U_FAILURE(status) || length <= 0) return {{ch}, 1};
  CaseMapping result;
  // U16_NEXT moves i by one or two units, so a surrogate pair fills one slot. The size test keeps
  // writes inside the array.
  for (int32_t i = 0; i < length && result.size < result.chars.size();) {
    UChar32 c;
    U16_NEXT(mapped, i, length, c);
    result.chars[result.size++] = static_cast<char32_t>(c);
  }
  return result;
}

int32_t upper_utf16(UChar* dest, int32_t capacity, const UChar* src, int32_t length,
                    const char* locale, UErrorCode* status) {
  return u_strToUpper(dest, capacity, src, length, locale, status);
}

int32_t lower_utf16(UChar* dest, int32_t capacity, const UChar* src, int32_t length,
                    const char* locale, UErrorCode* status) {
  return u_strToLower(dest, capacity, src, length, locale, status);
}

}  // namespace

CaseMapping upper_mapping(char32_t ch) {
  if (ch < 0x80) return {{(ch >= 'a' && ch <= 'z') ? ch - 32 : ch}, 1};
  return map_char(ch, &upper_utf16);
}

CaseMapping lower_mapping(char32_t ch) {
  if (ch < 0x80) return {{(ch >= 'A' && ch <= 'Z') ? ch + 32 : ch}, 1};
  return map_char(ch, &lower_utf16);
}

std::string replace_char(std::string_view text, char32_t ch, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    // An invalid byte does not match even when ch is U+FFFD; it is copied through as it stands.
    if (d.valid && d.scalar == ch) {
      out.append(replacement);
    } else {
      out.append(text.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

void push_mapped_chars(std::string& target, const CaseMapping& mapping) {
  for (std::size_t i = 0; i < mapping.size; ++i) utf8::append(target, mapping.chars[i]);
}

std::u32string fold_case_chars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    const CaseMapping lower = lower_mapping(d.scalar);
    for (std::size_t i = 0; i < lower.size; ++i) {
      // With this fold "ΟΔΟΣ" and "οδος" both become "οδοσ" and compare equal.
      out.push_back(lower.chars[i] == U'\u03C2' ? U'\u03C3' : lower.chars[i]);
    }
    pos += d.length;
  }
  return out;
}

}  // namespace ferrowhistle::cleanup
