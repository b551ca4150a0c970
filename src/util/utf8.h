#pragma once
// UTF-8 decoding, encoding and repair, and walking a text one character at a time. Invalid bytes
// never crash anything: decoding reports them as U+FFFD and advances one byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrowhistle::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t scalar;
  std::size_t length;  // bytes consumed, at least 1
  bool valid;
};

// Decodes the scalar value starting at text[pos] (pos < text.size()).
Decoded decode(std::string_view text, std::size_t pos);
void append(std::string& out, char32_t scalar);
std::string encode(char32_t scalar);
bool is_valid(std::string_view text);
// Every byte below 0x80.
bool is_ascii(std::string_view text);
// Replaces each invalid byte by U+FFFD; a valid text comes back unchanged.
std::string sanitize(std::string_view text);
// Bytes from outside read as UTF-8: each maximal invalid subsequence (a truncated character is one)
// becomes one U+FFFD, the practice Unicode recommends for decoders. A valid text comes back unchanged.
std::string decode_lossy(std::string_view bytes);
// Number of Unicode scalar values (an invalid byte counts as one).
std::size_t scalar_count(std::string_view text);
// The scalar values of the text (an invalid byte reads as U+FFFD).
std::u32string decode_all(std::string_view text);
// Byte length of the longest prefix holding at most max_scalars scalar values.
std::size_t prefix_bytes(std::string_view text, std::size_t max_scalars);
// The text after its first n scalar values; empty when it has n or fewer.
// The text's first `count` characters, never splitting one.
inline std::string first_chars(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, prefix_bytes(text, count)));
}
inline std::string_view skip_chars(std::string_view text, std::size_t n) { return text.substr(prefix_bytes(text, n)); }

// One character of a UTF-8 text: its scalar value, start and byte length. An invalid byte reads
// as U+FFFD of length one.
struct CharAt {
  char32_t ch;
  std::size_t pos;
  std::size_t len;
  std::size_t end() const { return pos + len; }
};
// The character starting at byte pos (pos < text.size()).
inline CharAt char_at(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {byte, pos, 1};
  const Decoded d = decode(text, pos);
  return {d.scalar, pos, d.length};
}
// The character that ends at byte end (0 < end <= text.size()). Bytes that do not end a valid
// character there read as U+FFFD of length one.
CharAt char_before(std::string_view text, std::size_t end);

// Whether the character at pos / ending at end satisfies pred; false past either end of the text.
template <class Pred>
bool char_at_is(std::string_view text, std::size_t pos, Pred pred) {
  return pos < text.size() && pred(char_at(text, pos).ch);
}
template <class Pred>
bool char_before_is(std::string_view text, std::size_t end, Pred pred) {
  return end > 0 && end <= text.size() && pred(char_before(text, end).ch);
}

// Byte offset past the leading characters that satisfy pred / before the trailing ones.
template <class Pred>
std::size_t skip_forward(std::string_view text, std::size_t pos, Pred pred) {
  while (pos < text.size()) {
    const CharAt c = char_at(text, pos);
    if (!pred(c.ch)) break;
    pos = c.end();
  }
  return pos;
}
template <class Pred>
std::size_t skip_backward(std::string_view text, std::size_t end, Pred pred) {
  while (end > 0) {
    const CharAt c = char_before(text, end);
    if (!pred(c.ch)) break;
    end = c.pos;
  }
  return end;
}

}  // namespace ferrowhistle::utf8
