#pragma once
// Typed-trigger expansion in a take: each enabled text shortcut whose trigger stands in the
// transcript as a whole word is replaced by its expansion, with the expansion's placeholders
// (date, time, clipboard ...) filled.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/records.h"

namespace ferrowhistle::cleanup {

// What the pass keeps of an enabled text shortcut.
struct TextExpansion {
  std::string trigger;
  std::string expansion;
  bool case_sensitive = true;

  friend bool operator==(const TextExpansion&, const TextExpansion&) = default;
};

// The shortcuts' triggers, expansions and case flags, in the order given (the enabled-shortcut
// query orders them by trigger).
std::vector<TextExpansion> text_expansions_of(std::span<const database::ExpanderSnippet> snippets);

// Fills the placeholders of one expansion text. The text-shortcut area provides it
// (expand_placeholders); it may read the clipboard, so it is called only for a shortcut whose
// trigger actually occurs, at most once per shortcut and run.
using FillPlaceholders = std::function<std::string(std::string_view expansion)>;

// Each shortcut in order with a non-empty trigger: every whole-word occurrence of the trigger
// (ignoring case unless the shortcut is case-sensitive) becomes its filled expansion.
std::string apply_text_expansions(std::string_view text, std::span<const TextExpansion> shortcuts,
                                  const FillPlaceholders& fill_placeholders);

}  // namespace ferrowhistle::cleanup
