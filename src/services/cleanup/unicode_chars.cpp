/*
 * Classifies characters, maps whole texts to upper or lower case and reads UTF-8 in both
 * directions. ASCII is handled directly, and ICU answers for the classes and mappings beyond it.
 * The trims and word cutters build on skip_forward and skip_backward and return views into their
 * argument, which must therefore outlive the result. Positions are byte offsets throughout.
 */
#include "services/cleanup/unicode_chars.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <memory>

#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Root-locale case map, shared read-only by every thread once opened.
const UCaseMap* root_case_map() {
  // Opened once on first use, which the language makes thread-safe for a local static. A failed
  // open is kept as null and not tried again.
  static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* opened = ucasemap_open("", 0, &status);
    return std::unique_ptr<UCaseMap, CaseMapCloser>(U_SUCCESS(status) ? opened : nullptr);
  }();
  return map.get();
}

using Utf8Mapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Pure ASCII text is mapped byte by byte with `ascii`, which must agree with `mapper` on those
// characters. Without a case map the text comes back unchanged; when the mapping fails, the
// sanitized input is returned.
std::string map_text(std::string_view text, Utf8Mapper mapper, char (*ascii)(char)) {
  bool all_ascii = true;
  for (const char ch : text) all_ascii = all_ascii && static_cast<unsigned char>(ch) < 0x80;
  std::string out(text);
  if (all_ascii) {
    for (char& ch : out) ch = ascii(ch);
    return out;
  }
  const UCaseMap* map = root_case_map();
  if (map == nullptr) return out;
  const std::string input = utf8::sanitize(text);
  // Leaves room for threefold growth and four bytes more: 10 input bytes get 34. A longer result
  // goes through the retry below.
  out.assign(input.size() * 3 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = mapper(map, out.data(), static_cast<int32_t>(out.size()), input.data(),
                          static_cast<int32_t>(input.size()), &status);
  // On overflow ICU returns the length it needs, so the second call gets exactly that much. The
  // status must be reset first, because ICU functions do nothing when handed a failure. A missing
  // terminator is only a warning and does not count as failure.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    length = mapper(map, out.data(), static_cast<int32_t>(out.size()), input.data(),
                    static_cast<int32_t>(input.size()), &status);
  }
  if (U_FAILURE(status)) return input;
  // Cuts off the unused rest of the buffer.
  out.resize(static_cast<std::size_t>(length));
  return out;
}

char to_ascii_lower(char ch) { return ascii_lower(ch); }
char to_ascii_upper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }

}  // namespace

bool is_alphabetic(char32_t ch) {
  if (ch < 0x80) return is_ascii_letter(static_cast<char>(ch));
  return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t ch) {
  if (ch < 0x80) return ch >= '0' && ch <= '9';
  const int8_t type = u_charType(static_cast<UChar32>(ch));
  // Goes by general category, so "½" and the Roman numeral "Ⅷ" count as well as decimal digits.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t ch) { return is_alphabetic(ch) || is_numeric(ch); }

bool is_whitespace(char32_t ch) {
  // The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage return.
  if (ch < 0x80) return ch == ' ' || (ch >= 0x09 && ch <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_WHITE_SPACE);
}

bool is_lowercase(char32_t ch) {
  if (ch < 0x80) return ch >= 'a' && ch <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t ch) {
  if (ch < 0x80) return ch >= 'A' && ch <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_UPPERCASE);
}

// Byte offsets into the text need not hold in the result: U+0130 takes two bytes, its lowercase
// form three.
std::string to_lower_full(std::string_view text) {
  return map_text(text, &ucasemap_utf8ToLower, &to_ascii_lower);
}

std::string to_upper_full(std::string_view text) {
  return map_text(text, &ucasemap_utf8ToUpper, &to_ascii_upper);
}

CharAt decode_char_at(std::string_view text, std::size_t pos) {
  const utf8::Decoded d = utf8::decode(text, pos);
  return {d.scalar, pos, d.length};
}

CharAt char_before(std::string_view text, std::size_t end) {
  // Step back over at most three continuation bytes to a lead byte that decodes to exactly `end`.
  for (std::size_t back = 2; back <= 4 && back <= end; ++back) {
    const std::size_t start = end - back;
    const unsigned char lead = static_cast<unsigned char>(text[start]);
    if ((lead & 0xC0) == 0x80) continue;
    const utf8::Decoded d = utf8::decode(text, start);
    if (d.valid && start + d.length == end) return {d.scalar, start, d.length};
    break;
  }
  const utf8::Decoded d = utf8::decode(text, end - 1);
  // A length above one means that the byte at end - 1 starts a character running past `end`; it is
  // reported as one replacement character.
  return {d.length == 1 ? d.scalar : utf8::kReplacement, end - 1, 1};
}

std::string_view trim_end_whitespace(std::string_view text) {
  return text.substr(0, skip_backward(text, text.size(), is_whitespace));
}

std::string_view trim_start_whitespace(std::string_view text) {
  return text.substr(skip_forward(text, 0, is_whitespace));
}

std::string_view trim_to_alphanumeric(std::string_view text) {
  const auto not_alnum = [](char32_t ch) { return !is_alphanumeric(ch); };
  const std::size_t begin = skip_forward(text, 0, not_alnum);
  // For "--" the forward scan ends at 2 and the backward one at 0, so without this return the
  // length end - begin would wrap around.
  if (begin == text.size()) return {};
  const std::size_t end = skip_backward(text, text.size(), not_alnum);
  return text.substr(begin, end - begin);
}

std::string_view last_whitespace_word(std::string_view text) {
  // Trailing white space has to go first, or the backward scan would stop at once and "one two "
  // would give an empty word.
  const std::string_view trimmed = trim_end_whitespace(text);
  const auto not_space = [](char32_t ch) { return !is_whitespace(ch); };
  const std::size_t begin = skip_backward(trimmed, trimmed.size(), not_space);
  return trimmed.substr(begin);
}

std::string_view first_whitespace_word(std::string_view text) {
  const std::string_view trimmed = trim_start_whitespace(text);
  const auto not_space = [](char32_t ch) { return !is_whitespace(ch); };
  return trimmed.substr(0, skip_forward(trimmed, 0, not_space));
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] in range below. Bytes outside ASCII must match exactly, so "É"
  // and "é" differ.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
  // The length test comes first so that a short text fails early; an empty prefix matches every
  // text.
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

}  // namespace ferrowhistle::cleanup
