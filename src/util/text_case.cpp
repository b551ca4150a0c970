/*
 * Maps letter case at three levels: ASCII bytes by arithmetic, whole UTF-8 texts through ICU's
 * case map, and single characters through ICU's UTF-16 functions. The whole-text functions share
 * map_text, which lets ICU see the context around each letter. The per-character ones go through
 * map_each_char and the CaseMapping of each character, as does fold_case_chars, so context plays
 * no part there. Where ICU reports a failure, the text or character is returned without its case
 * mapped.
 */
#include "util/text_case.h"

#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

#include <memory>

#include "util/utf8.h"

namespace ferrowhistle::text {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Root-locale case map, shared read-only by every thread once opened.
const UCaseMap* root_case_map() {
  // Opened by the first caller; the language makes other threads wait for it. A failed opening is
  // kept as null and not tried again.
  static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* opened = ucasemap_open("", 0, &status);
    return std::unique_ptr<UCaseMap, CaseMapCloser>(U_SUCCESS(status) ? opened : nullptr);
  }();
  return map.get();
}

using Utf8Mapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_text(std::string_view text, Utf8Mapper mapper, char (*ascii)(char)) {
  std::string out(text);
  // In the root locale ASCII letters map to ASCII letters one for one, so such a text needs
  // neither ICU nor a second buffer.
  if (utf8::is_ascii(text)) {
    for (char& ch : out) ch = ascii(ch);
    return out;
  }
  const UCaseMap* map = root_case_map();
  if (map == nullptr) return out;
  const std::string input = utf8::sanitize(text);
  // Room for growth, as a mapped character can take more bytes than its source: U+0130 goes from
  // two bytes to three in lowercase.
  out.assign(input.size() * 3 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = mapper(map, out.data(), static_cast<int32_t>(out.size()), input.data(),
                          static_cast<int32_t>(input.size()), &status);
  // On overflow ICU still returns the full length needed, so the second call has exactly enough
  // room. The status must be reset first, because ICU functions return at once when handed a
  // failure. A result that fills the buffer with no terminating zero is a warning, which U_FAILURE
  // lets through.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    length = mapper(map, out.data(), static_cast<int32_t>(out.size()), input.data(), static_cast<int32_t>(input.size()),
                    &status);
  }
  if (U_FAILURE(status)) return input;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

char to_ascii_lower(char ch) { return ascii_lower(ch); }
char to_ascii_upper(char ch) { return ascii_upper(ch); }

using Utf16Mapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

CaseMapping map_char(char32_t ch, Utf16Mapper mapper) {
  UChar source[2];
  int32_t source_length = 0;
  UBool error = false;
  U16_APPEND(source, source_length, 2, static_cast<UChar32>(ch), error);
  // Set for values above U+10FFFF, which have no UTF-16 form; they map to themselves.
  if (error) return {{ch}, 1};
  // A full mapping never exceeds three characters, i.e. six UTF-16 units.
  UChar mapped[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = mapper(mapped, 8, source, source_length, "", &status);
  if (U_FAILURE(status) || length <= 0) return {{ch}, 1};
  CaseMapping result;
  // U16_NEXT advances i by one unit or by a surrogate pair, so a letter beyond U+FFFF counts as
  // one character. The size check keeps writes inside the array of three.
  for (int32_t i = 0; i < length && result.size < result.chars.size();) {
    UChar32 c;
    U16_NEXT(mapped, i, length, c);
    result.chars[result.size++] = static_cast<char32_t>(c);
  }
  return result;
}

int32_t upper_utf16(UChar* dest, int32_t capacity, const UChar* src, int32_t length, const char* locale,
                    UErrorCode* status) {
  return u_strToUpper(dest, capacity, src, length, locale, status);
}

int32_t lower_utf16(UChar* dest, int32_t capacity, const UChar* src, int32_t length, const char* locale,
                    UErrorCode* status) {
  return u_strToLower(dest, capacity, src, length, locale, status);
}

std::string map_each_char(std::string_view text, CaseMapping (*mapping)(char32_t)) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    if (d.valid) {
      push_mapped_chars(out, mapping(d.scalar));
    } else {
      // The original bytes are copied, not the decoded scalar, so text that is not valid UTF-8
      // passes through intact.
      out.append(text.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

}  // namespace

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // ASCII mapping keeps the byte count, so texts of different sizes cannot match. Bytes outside
  // A-Z and a-z must be identical.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

bool ascii_iends_with(std::string_view text, std::string_view suffix) {
  // The size is checked first, since the unsigned subtraction would wrap for a suffix longer than
  // the text. An empty suffix matches any text.
  return text.size() >= suffix.size() && ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

std::string lowercase_full(std::string_view text) { return map_text(text, &ucasemap_utf8ToLower, &to_ascii_lower); }

std::string uppercase_full(std::string_view text) { return map_text(text, &ucasemap_utf8ToUpper, &to_ascii_upper); }

std::string lowercase_each_char(std::string_view text) { return map_each_char(text, &lower_mapping); }

std::string uppercase_each_char(std::string_view text) { return map_each_char(text, &upper_mapping); }

CaseMapping upper_mapping(char32_t ch) {
  // ASCII is answered without ICU, and the bound makes the narrowing to char lossless.
  if (ch < 0x80) return {{static_cast<char32_t>(ascii_upper(static_cast<char>(ch)))}, 1};
  return map_char(ch, &upper_utf16);
}

CaseMapping lower_mapping(char32_t ch) {
  if (ch < 0x80) return {{static_cast<char32_t>(ascii_lower(static_cast<char>(ch)))}, 1};
  return map_char(ch, &lower_utf16);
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
    // One character may give several: U+0130 becomes "i" and U+0307, so positions in the result
    // need not match characters of the text.
    for (std::size_t i = 0; i < lower.size; ++i) {
      // Lowercasing leaves a final sigma already in the text as it is, while a capital one becomes
      // U+03C3 here; folding makes the two compare equal.
      out.push_back(lower.chars[i] == U'\u03C2' ? U'\u03C3' : lower.chars[i]);
    }
    pos += d.length;
  }
  return out;
}

}  // namespace ferrowhistle::text
