/*
 * Narrows a view from its ends, mostly by testing whole characters with the skip functions of
 * utf8. Nothing is copied: the results point into the caller's text and are valid only as long as
 * it is.
 */
#include "util/trim.h"

#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::text {

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

std::string_view trim_white_space_start(std::string_view text) {
  return text.substr(utf8::skip_forward(text, 0, is_white_space));
}

std::string_view trim_white_space_end(std::string_view text) {
  return text.substr(0, utf8::skip_backward(text, text.size(), is_white_space));
}

namespace {
// U+FEFF does not have the White_Space property, so is_white_space alone would stop at it.
bool is_white_space_or_bom(char32_t ch) { return ch == 0xFEFF || is_white_space(ch); }
}  // namespace

std::string_view trim_white_space_and_bom(std::string_view text) {
  const std::string_view start_trimmed = trim_white_space_and_bom_start(text);
  return start_trimmed.substr(0, utf8::skip_backward(start_trimmed, start_trimmed.size(), is_white_space_or_bom));
}

std::string_view trim_white_space_and_bom_start(std::string_view text) {
  return text.substr(utf8::skip_forward(text, 0, is_white_space_or_bom));
}

std::string_view trim_spaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // Empty or nothing but spaces: substr would throw if first were npos.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string_view trim_to_alphanumeric(std::string_view text) {
  const auto not_alnum = [](char32_t ch) { return !is_alphanumeric(ch); };
  const std::size_t begin = utf8::skip_forward(text, 0, not_alnum);
  // Without an alphanumeric character the backward scan would end at 0, below begin, so this case
  // is settled before the subtraction.
  if (begin == text.size()) return {};
  const std::size_t end = utf8::skip_backward(text, text.size(), not_alnum);
  return text.substr(begin, end - begin);
}

}  // namespace ferrowhistle::text
