/*
 * Applies the length and character rules to a shortcut's four texts and, for whole lists, adds the
 * position of the entry at fault. The list check stops at the first refusal, so later entries are
 * not reported.
 */
#include "services/expander/snippet_limits.h"

#include <fmt/format.h>

#include "util/text_limits.h"

namespace ferrowhistle::expander {

std::optional<std::string> refuse_snippet_texts(const SnippetTexts& texts) {
  using text::LineBreaks;
  using text::refuse_stored_text;
  // Only the first refused text is reported, in the order trigger, expansion, category, spoken
  // name.
  if (auto refused = refuse_stored_text(texts.trigger, {"A trigger", kMaxTriggerChars})) return refused;
  if (auto refused = refuse_stored_text(texts.expansion, {"An expansion", kMaxExpansionChars, LineBreaks::Allowed})) {
    return refused;
  }
  if (auto refused = refuse_stored_text(texts.category, {"A category", kMaxCategoryChars})) return refused;
  return refuse_stored_text(texts.spoken_name, {"A spoken name", kMaxSpokenNameChars, LineBreaks::Allowed});
}

std::optional<std::string> refuse_snippet_list(const std::vector<BatchSnippetInput>& inputs) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const BatchSnippetInput& input = inputs[i];
    if (auto refused = refuse_snippet_texts({input.trigger, input.expansion, input.category, input.spoken_name})) {
      // Entries are counted from 1 for the reader, so a refusal at index 1 begins "Entry 2:".
      return fmt::format("Entry {}: {} Nothing was added.", i + 1, *refused);
    }
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::expander
