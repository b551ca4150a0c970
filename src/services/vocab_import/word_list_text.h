#pragma once
// The text of a word-list file: its encoding worked out from byte-order marks, the pattern of zero
// bytes, and UTF-8 validity; and the check that what came out is text at all.
#include <string>
#include <string_view>
#include <variant>

namespace ferrowhistle::vocab_import {

struct DecodedText {
  // The decoded text, or a view of the bytes when they are the text already: a large UTF-8 file is
  // not held twice.
  std::variant<std::string, std::string_view> decoded;
  std::string_view encoding;  // "UTF-8", "UTF-16" or "Windows Latin"

  std::string_view text() const {
    return std::visit([](const auto& text) { return std::string_view(text); }, decoded);
  }
};

// A UTF-8 or UTF-16 byte-order mark decides (the result may view bytes); without one, zero bytes mostly at odd (even)
// offsets among the first 4,000 bytes mean UTF-16 little-endian (big-endian); otherwise valid UTF-8 is UTF-8 and
// anything else Windows-1252.
DecodedText decode_word_list_bytes(std::string_view bytes);

// False when the first 200,000 characters hold a NUL, or more than 2 percent of them are control
// characters (other than tab, line feed, form feed and carriage return) or U+FFFD.
bool looks_like_text(std::string_view text);

}  // namespace ferrowhistle::vocab_import
