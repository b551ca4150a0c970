#pragma once
// Trimming a UTF-8 text. An invalid byte is never white space, so trimming stops at it.
#include <string_view>

namespace ferrowhistle::text {

// Without White_Space characters at both ends / at the start / at the end.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Empty, or nothing but White_Space characters.
inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// Also without U+FEFF (a byte-order mark, or a zero-width no-break space pasted along with text)
// mixed into the white space, at both ends / at the start.
std::string_view trim_white_space_and_bom(std::string_view text);
std::string_view trim_white_space_and_bom_start(std::string_view text);

// Without U+0020 at both ends; tabs, line breaks and other white space stay.
std::string_view trim_spaces(std::string_view text);

// The part from the first to the last alphanumeric character (see is_alphanumeric); empty when
// there is none.
std::string_view trim_to_alphanumeric(std::string_view text);

}  // namespace ferrowhistle::text
