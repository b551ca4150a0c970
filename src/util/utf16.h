#pragma once
// UTF-16, the unit of positions in other applications' text fields.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::utf16 {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::u16string from_utf8(std::string_view text);
// UTF-16 to UTF-8; nothing when the units hold a lone surrogate.
std::optional<std::string> to_utf8(std::u16string_view units);
// The UTF-8 text in pieces of at most `units` UTF-16 code units each; a character is never split.
std::vector<std::string> split_units(std::string_view text, std::size_t units);

}  // namespace ferrowhistle::utf16
