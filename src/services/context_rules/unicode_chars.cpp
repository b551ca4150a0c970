/*
 * Sorts characters into classes and maps case over UTF-8 text, answering ASCII by plain
 * comparisons and leaving the rest to ICU. Case mapping walks the text scalar by scalar and
 * appends to a new string. The position helpers decode one scalar at or before a byte offset, and
 * the alphanumeric tests and the end trim rest on them. No state is shared, so calls may come in
 * any order.
 */
#include "services/context_rules/unicode_chars.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "util/utf8.h"

namespace ferrowhistle::context_rules {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_alnum(char c) { return is_ascii_digit(c) || is_ascii_letter(c); }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) {
  // The narrowing cast to char is sound only below 0x80, so this test must come first.
  if (c < 0x80) return is_ascii_alnum(static_cast<char>(c));
  return is_alphabetic(c) || is_numeric(c);
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return is_ascii_upper(static_cast<char>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

namespace {

using CaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// One scalar through one of ICU's full (context-free) case mappings.
void append_mapped(std::string& out, char32_t scalar, CaseMapping mapping) {
  // Two units suffice for one scalar: those above U+FFFF take a surrogate pair. The result may
  // grow, as "ß" uppercases to "SS", hence the wider target buffer. Mapping each scalar alone
  // means a capital sigma at a word's end becomes "σ", not the final form "ς".
  UChar source[2];
  int32_t source_length = 0;
  UBool error = false;
  U16_APPEND(source, source_length, 2, static_cast<UChar32>(scalar), error);
  UChar mapped[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = mapping(mapped, 8, source, source_length, "", &status);
  // ICU reports the length it needed even when that exceeds the buffer, so length must be checked
  // before mapped is read. On failure the scalar stays as it was.
  if (error || U_FAILURE(status) || length > 8) {
    utf8::append(out, scalar);
    return;
  }
  // U16_NEXT advances i by one or two units, which is why the loop has no increment.
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(mapped, i, length, c);
    utf8::append(out, static_cast<char32_t>(c));
  }
}

std::string map_case(std::string_view text, bool lower) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char byte = text[pos];
    if (static_cast<unsigned char>(byte) < 0x80) {
      out.push_back(lower ? ascii_lower(byte) : (byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte));
      ++pos;
      continue;
    }
    const auto decoded = utf8::decode(text, pos);
    if (decoded.valid) {
      append_mapped(out, decoded.scalar, lower ? &u_strToLower : &u_strToUpper);
    } else {
      // The raw bytes are copied, because appending the decoded scalar would put U+FFFD in their
      // place.
      out.append(text.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  return out;
}

}  // namespace

std::string lowercase_full(std::string_view text) { return map_case(text, true); }
std::string uppercase_full(std::string_view text) { return map_case(text, false); }

std::optional<char32_t> char_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  return utf8::decode(text, pos).scalar;
}

std::optional<char32_t> char_before(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos > text.size()) return std::nullopt;
  std::size_t start = pos - 1;
  // Steps back over continuation bytes (10xxxxxx) to at most four bytes before pos, the longest
  // UTF-8 sequence. For "é" (C3 A9) and pos 2, start moves from 1 to 0.
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  const auto decoded = utf8::decode(text, start);
  // A sequence that does not end exactly at pos is malformed. With "a" followed by a stray 0x80
  // and pos 2, decoding at 0 covers one byte, so the answer is U+FFFD and not "a".
  if (start + decoded.length != pos) return utf8::kReplacement;
  return decoded.scalar;
}

bool alphanumeric_at(std::string_view text, std::size_t pos) {
  const auto c = char_at(text, pos);
  return c && is_alphanumeric(*c);
}

bool alphanumeric_before(std::string_view text, std::size_t pos) {
  const auto c = char_before(text, pos);
  return c && is_alphanumeric(*c);
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = utf8::decode(text, pos);
    if (!decoded.valid || !is_white_space(decoded.scalar)) break;
    pos += decoded.length;
  }
  return text.substr(pos);
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto c = char_before(text, end);
    if (!c || *c == utf8::kReplacement || !is_white_space(*c)) break;
    // char_before gives the scalar but not its width, so its first byte is found again here.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace ferrowhistle::context_rules
