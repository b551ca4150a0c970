/*
 * Applies sets of byte-range edits and lists of phrase replacements to a text, and offers small
 * checks on spaces and digits. Both kinds of change build a new string by copying the untouched
 * stretches of the source between replacements, with a position that only moves forward.
 */
#include "services/context_rules/text_edits.h"

#include <algorithm>

#include "services/context_rules/unicode_chars.h"

namespace ferrowhistle::context_rules {

std::string apply_text_edits(std::string_view text, std::vector<TextEdit> edits) {
  if (edits.empty()) return std::string(text);
  // The stable sort keeps the given order for equal starts, so of two non-empty ranges at one
  // start the first wins.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const TextEdit& a, const TextEdit& b) { return a.start < b.start; });
  std::string out;
  out.reserve(text.size());
  // End of the source already handled. After an edit of bytes 0 to 5, one starting at 3 is skipped
  // and one starting at 5 still applies.
  std::size_t cursor = 0;
  for (const auto& edit : edits) {
    // A rule never produces edits past the text; the guard keeps a faulty one harmless.
    if (edit.start < cursor || edit.end < edit.start || edit.end > text.size()) continue;
    out.append(text.substr(cursor, edit.start - cursor));
    out.append(edit.replacement);
    cursor = edit.end;
  }
  out.append(text.substr(cursor));
  return out;
}

namespace {

std::string apply_phrase_fix(const std::string& text, const PhrasePair& pair) {
  if (pair.heard.empty()) return text;
  const std::string lowered = ascii_lowercase(text);
  std::string out;
  std::size_t copied = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t start = lowered.find(pair.heard, search);
    if (start == std::string::npos) break;
    const std::size_t end = start + pair.heard.size();
    search = end;
    if (alphanumeric_before(text, start) || alphanumeric_at(text, end)) continue;
    out.append(text, copied, start - copied);
    std::string correct(pair.correct);
    // Only a first letter from a to z is raised; a phrase that begins with a digit or a capital is
    // inserted as listed.
    if (is_ascii_upper(text[start]) && !correct.empty() && correct[0] >= 'a' && correct[0] <= 'z') {
      correct[0] = static_cast<char>(correct[0] - 'a' + 'A');
    }
    out.append(correct);
    copied = end;
  }
  // A replacement always ends beyond 0, because heard is not empty, so 0 means that nothing was
  // replaced.
  if (copied == 0) return text;
  out.append(text, copied);
  return out;
}

}  // namespace

std::string apply_phrase_fixes(std::string_view text, std::span<const PhrasePair> pairs) {
  std::string current(text);
  for (const auto& pair : pairs) current = apply_phrase_fix(current, pair);
  return current;
}

std::string_view trim_spaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // Text made up of spaces alone returns here, so last is always a real position below.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool is_decimal_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c) || c == '.'; });
}

}  // namespace ferrowhistle::context_rules
