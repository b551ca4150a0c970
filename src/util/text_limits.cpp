/*
 * Holds texts to length and content limits and shortens them for use in messages. Lengths are
 * counted in characters, not bytes, with the byte size as a cheap first test where a text may be
 * far too long. Text that gets quoted passes through utf8::sanitize first.
 */
#include "util/text_limits.h"

#include <fmt/format.h>

#include "util/number_text.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::text {

std::string quoted_prefix(std::string_view text, std::size_t max_chars) {
  const std::size_t cut = utf8::prefix_bytes(text, max_chars);
  // The whole text fits, so no ellipsis is added. A cut text has one on top of max_chars.
  if (cut >= text.size()) return utf8::sanitize(text);
  return utf8::sanitize(text.substr(0, cut)) + "…";
}

std::string named_briefly(std::string_view text) {
  // A text many times too long is long without counting it first.
  if (text.size() <= kNamedWholeChars * 4 && utf8::scalar_count(text) <= kNamedWholeChars) return utf8::sanitize(text);
  return fmt::format("{} ({} characters)", quoted_prefix(text), group_thousands(utf8::scalar_count(text)));
}

bool has_control_character(std::string_view text, LineBreaks line_breaks) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, pos);
    // Moved on before the tests, so that each continue goes to the next character.
    pos += decoded.length;
    const char32_t c = decoded.scalar;
    if (!is_control(c)) continue;
    if (line_breaks == LineBreaks::Allowed && (c == '\t' || c == '\n' || c == '\r')) continue;
    return true;
  }
  return false;
}

// Returns the sentence to show, or nullopt when the text is accepted. A UTF-8 character takes at
// most four bytes, so with max_chars 100 a text of 401 bytes is too long without counting.
std::optional<std::string> refuse_stored_text(std::string_view text, const StoredText& rule) {
  // A text many times too long is refused without reading all of it.
  if (text.size() > rule.max_chars * 4 || utf8::scalar_count(text) > rule.max_chars) {
    return fmt::format("{} can be up to {} characters.", rule.name, rule.max_chars);
  }
  if (has_control_character(text, rule.line_breaks)) {
    return fmt::format("{} cannot contain control characters.", rule.name);
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::text
