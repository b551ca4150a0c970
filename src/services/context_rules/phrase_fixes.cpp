/*
 * Replaces listed phrases where they stand as whole words. For each pair, a lowercase copy of the
 * text is searched while the output is assembled from the original, which keeps the case of
 * everything outside the matches.
 */
#include "services/context_rules/phrase_fixes.h"

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::context_rules {
namespace {

std::string apply_phrase_fix(const std::string& text, const PhrasePair& pair) {
  if (pair.heard.empty()) return text;
  // Lowercasing ASCII keeps the byte count, so offsets found in this copy are valid in text.
  const std::string lowered = text::ascii_lowercase(text);
  std::string out;
  std::size_t copied = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t start = lowered.find(pair.heard, search);
    if (start == std::string::npos) break;
    const std::size_t end = start + pair.heard.size();
    // Moves on before the word check, so a rejected match is not found again.
    search = end;
    const bool inside_word =
        utf8::char_before_is(text, start, text::is_alphanumeric) || utf8::char_at_is(text, end, text::is_alphanumeric);
    if (inside_word) continue;
    out.append(text, copied, start - copied);
    std::string correct(pair.correct);
    if (text::is_ascii_upper(text[start]) && !correct.empty()) correct[0] = text::ascii_upper(correct[0]);
    out.append(correct);
    copied = end;
  }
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

}  // namespace ferrowhistle::context_rules
