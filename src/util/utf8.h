#pragma once
// Small UTF-8 helpers shared by the text passes. Invalid bytes never crash anything: decoding
// reports them as U+FFFD and advances one byte.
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
// Replaces each invalid byte sequence by U+FFFD.
std::string sanitize(std::string_view text);
// Number of Unicode scalar values (an invalid byte counts as one).
std::size_t scalar_count(std::string_view text);
// Byte length of the longest prefix holding at most max_scalars scalar values.
std::size_t prefix_bytes(std::string_view text, std::size_t max_scalars);
// Unicode's White_Space property.
bool is_white_space(char32_t c);
// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace ferrowhistle::utf8
