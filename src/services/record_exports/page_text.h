#pragma once
// The text forms of the pages' scripting language, for files the core now writes in place of the
// pages and which must come out byte for byte as the pages wrote them: numbers as the language
// prints them, JSON strings as its JSON writer quotes them, words as its white space splits them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::record_exports {

// A number as the pages print it: the shortest digits that read back as the same double, without
// a fraction on whole numbers ("3", "0.1", "1e+21", "1.5e-7"); "NaN", "Infinity", "-Infinity".
std::string page_number(double value);

// A JSON string literal as the pages' JSON writer quotes it (the text is valid UTF-8): only the
// quote, the backslash and control characters are escaped.
void append_page_json_string(std::string& out, std::string_view text);

// The pages' white space: the characters its regular expressions match with \s.
bool is_page_space(char32_t ch);

// The words of a text split at runs of the pages' white space, empty pieces left out.
std::vector<std::string_view> page_words(std::string_view text);

// The integral number closest to value, halves toward positive infinity (the pages' rounding).
double page_round(double value);

// The value with "0" put before it until it has `width` characters.
std::string padded(std::int64_t value, std::size_t width);

}  // namespace ferrowhistle::record_exports
