/*
 * Builds the changed text in a second string, then moves it over the old one or returns it.
 * replace_all and collapse_space_runs compare bytes and leave the text alone when nothing matches;
 * replace_char goes by decoded characters.
 */
#include "util/text_replace.h"

#include "util/utf8.h"

namespace ferrowhistle::text {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at the same position again and again, so the loop below would
  // never end.
  if (from.empty()) return;
  std::size_t pos = text.find(from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  while (pos != std::string::npos) {
    out.append(text, copied, pos - copied);
    out.append(to);
    copied = pos + from.size();
    // The search runs over the old text, so inserted text is never matched again: "aa" to "a"
    // turns "aaaa" into "aa".
    pos = text.find(from, copied);
  }
  out.append(text, copied);
  text = std::move(out);
}

std::string replace_char(std::string_view text, char32_t ch, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    // An invalid byte decodes to U+FFFD, so without d.valid it would match when ch is U+FFFD.
    if (d.valid && d.scalar == ch) {
      out.append(replacement);
    } else {
      out.append(text.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

void collapse_space_runs(std::string& text) {
  if (text.find("  ") == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(ch);
  }
  text = std::move(out);
}

}  // namespace ferrowhistle::text
