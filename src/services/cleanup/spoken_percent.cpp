/*
 * Copies a text in one forward pass, leaving out a spoken percent word that repeats the sign just
 * before it.
 */
#include "services/cleanup/spoken_percent.h"

#include <array>
#include <optional>

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr std::array<std::string_view, 2> kSpokenPercent{"percent", "per cent"};

// The end of the spaces and spoken word that follow a "%" ending at `pos`, if there are both.
std::optional<std::size_t> spoken_word_end(std::string_view text, std::size_t pos) {
  std::size_t word = pos;
  while (word < text.size() && text[word] == ' ') ++word;
  // At least one space is required, so "50%percent" stays as it is.
  if (word == pos) return std::nullopt;
  for (std::string_view spoken : kSpokenPercent) {
    if (!text::ascii_istarts_with(text.substr(word), spoken)) continue;
    const std::size_t end = word + spoken.size();
    // A longer word such as "percentage" is kept whole.
    if (end < text.size() && text::is_alphanumeric(utf8::char_at(text, end).ch)) continue;
    return end;
  }
  return std::nullopt;
}

}  // namespace

std::string drop_spoken_percent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t sign = text.find('%', pos);
    if (sign == std::string_view::npos) break;
    out.append(text.substr(pos, sign + 1 - pos));
    pos = sign + 1;
    // The sign is already copied, and `pos` jumps to just after the word, so "5% percent of" gives
    // "5%" and then " of".
    if (const auto end = spoken_word_end(text, pos)) pos = *end;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace ferrowhistle::cleanup
