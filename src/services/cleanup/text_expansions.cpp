/*
 * Copies snippets into plain shortcut records and applies them to a text one after another.
 */
#include "services/cleanup/text_expansions.h"

#include "services/cleanup/replacement_engine.h"

namespace ferrowhistle::cleanup {

std::vector<TextExpansion> text_expansions_of(std::span<const database::ExpanderSnippet> snippets) {
  std::vector<TextExpansion> shortcuts;
  shortcuts.reserve(snippets.size());
  for (const database::ExpanderSnippet& snippet : snippets) {
    shortcuts.push_back({snippet.trigger, snippet.expansion, snippet.case_sensitive});
  }
  return shortcuts;
}

std::string apply_text_expansions(std::string_view text, std::span<const TextExpansion> shortcuts,
                                  const FillPlaceholders& fill_placeholders) {
  std::string out(text);
  // Each shortcut works on the output of the one before, so order matters: a later trigger that
  // stands as a whole word in an earlier expansion is expanded too.
  for (const TextExpansion& shortcut : shortcuts) {
    if (shortcut.trigger.empty()) continue;
    const auto filled = [&] { return fill_placeholders(shortcut.expansion); };
    out = apply_replacements_with(out, shortcut.trigger, filled, shortcut.case_sensitive);
  }
  return out;
}

}  // namespace ferrowhistle::cleanup
