/*
 * Edits a string by building the result separately and then replacing the original, with an early
 * return when there is nothing to change.
 */
#include "services/cleanup/text_edits.h"

#include "services/cleanup/unicode_chars.h"

namespace ferrowhistle::cleanup {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // An empty pattern would be found again at the same position, and the loop below would not end.
  if (from.empty()) return;
  std::size_t pos = text.find(from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  while (pos != std::string::npos) {
    out.append(text, copied, pos - copied);
    out.append(to);
    // The search goes on behind the match and does not look into inserted text: replacing "aa" by
    // "b" in "aaa" gives "ba".
    copied = pos + from.size();
    pos = text.find(from, copied);
  }
  out.append(text, copied);
  text = std::move(out);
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

void trim_whitespace(std::string& text) {
  // The view points into text itself, so the result is copied to a new string before the
  // assignment.
  const std::string_view view = trim_start_whitespace(trim_end_whitespace(text));
  if (view.size() == text.size()) return;
  text = std::string(view);
}

}  // namespace ferrowhistle::cleanup
