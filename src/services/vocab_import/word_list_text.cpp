/*
 * Finds the encoding of raw bytes, turns them into UTF-8 text, and judges whether the outcome is
 * text. The two steps belong together: decoding does not fail, since bytes that fit nothing else
 * are read as Windows-1252, so binary data is turned away by the second step.
 */
#include "services/vocab_import/word_list_text.h"

#include <algorithm>
#include <cstddef>

#include "services/vocab_import/word_list_rows.h"
#include "util/byte_encodings.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::vocab_import {
namespace {

constexpr std::size_t kUtf16SniffBytes = 4000;
constexpr std::size_t kTextCheckChars = 200'000;

bool is_suspect(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r') return false;
  return text::is_control(c) || c == utf8::kReplacement;
}

}  // namespace

DecodedText decode_word_list_bytes(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    const std::string_view rest = bytes.substr(3);
    // Valid text is returned as a view without a copy. Otherwise the lossy result keeps the UTF-8
    // label, and its replacement characters count against it in looks_like_text.
    if (utf8::is_valid(rest)) return {rest, kEncodingUtf8};
    return {utf8::decode_lossy(rest), kEncodingUtf8};
  }
  if (bytes.starts_with("\xFF\xFE")) {
    return {text::decode_utf16(bytes.substr(2), text::ByteOrder::LittleEndian), kEncodingUtf16};
  }
  if (bytes.starts_with("\xFE\xFF")) {
    return {text::decode_utf16(bytes.substr(2), text::ByteOrder::BigEndian), kEncodingUtf16};
  }
  if (bytes.size() >= 4) {
    const std::size_t width = std::min(bytes.size(), kUtf16SniffBytes);
    std::size_t even = 0;
    std::size_t odd = 0;
    for (std::size_t i = 0; i < width; ++i) {
      if (bytes[i] != '\0') continue;
      (i % 2 == 0 ? even : odd) += 1;
    }
    const std::size_t pairs = width / 2;
    // At least 40 percent zeros on one side and under 10 percent on the other. "Term" in
    // little-endian UTF-16 has 4 pairs, 4 odd zeros and no even ones: 40 >= 16 and 0 < 4.
    if (10 * odd >= 4 * pairs && 10 * even < pairs) {
      return {text::decode_utf16(bytes, text::ByteOrder::LittleEndian), kEncodingUtf16};
    }
    if (10 * even >= 4 * pairs && 10 * odd < pairs) {
      return {text::decode_utf16(bytes, text::ByteOrder::BigEndian), kEncodingUtf16};
    }
  }
  if (utf8::is_valid(bytes)) return {bytes, kEncodingUtf8};
  return {text::decode_windows_1252(bytes), kEncodingWindowsLatin};
}

bool looks_like_text(std::string_view text) {
  std::size_t walked = 0;
  std::size_t suspect = 0;
  for (std::size_t pos = 0; pos < text.size() && walked < kTextCheckChars; ++walked) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (c.ch == 0) return false;
    suspect += is_suspect(c.ch);
    pos = c.end();
  }
  // With 100 characters, 2 suspects pass (200 <= 200) and 3 do not; empty text passes.
  return suspect * 100 <= 2 * walked;
}

}  // namespace ferrowhistle::vocab_import
