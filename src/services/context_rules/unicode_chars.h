#pragma once
// Character classes and case mapping shared by the context and citation passes. Positions are
// byte offsets; an invalid byte decodes as U+FFFD, which belongs to none of the classes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::context_rules {

bool is_ascii_digit(char c);
bool is_ascii_letter(char c);
bool is_ascii_alnum(char c);
bool is_ascii_upper(char c);
char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);

bool is_alphabetic(char32_t c);
// Unicode general categories Nd, Nl and No.
bool is_numeric(char32_t c);
// ASCII letter or digit, Alphabetic property, or a numeric category.
bool is_alphanumeric(char32_t c);
// ASCII capital or Uppercase property.
bool is_uppercase(char32_t c);
bool is_white_space(char32_t c);

// Full Unicode lowercase mapping (root locale), so the result may differ in byte length from
// the input (İ grows, the Kelvin sign shrinks). Invalid bytes are copied unchanged.
std::string lowercase_full(std::string_view text);
// Full Unicode uppercase mapping (root locale); invalid bytes are copied unchanged.
std::string uppercase_full(std::string_view text);

// The scalar starting at pos, or none at the end of the text.
std::optional<char32_t> char_at(std::string_view text, std::size_t pos);
// The scalar ending right before pos, or none at the start of the text.
std::optional<char32_t> char_before(std::string_view text, std::size_t pos);

bool alphanumeric_at(std::string_view text, std::size_t pos);
bool alphanumeric_before(std::string_view text, std::size_t pos);

std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

}  // namespace ferrowhistle::context_rules
