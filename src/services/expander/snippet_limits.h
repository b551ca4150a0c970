#pragma once
// What every command that stores shortcuts refuses before it writes: texts far longer than a
// shortcut ever needs, and control characters that no keyboard types and no field shows.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/expander/snippet_inputs.h"

namespace ferrowhistle::expander {

inline constexpr std::string_view kTriggerTakenMessage = "A shortcut with this trigger already exists.";
// An edit of a shortcut that was deleted meanwhile (in another window, by a restore).
inline constexpr std::string_view kShortcutGoneMessage =
    "That shortcut is no longer in your list; add it again if you still need it.";

// The typing watch keeps the last 128 characters typed, so a longer trigger could never match.
inline constexpr std::size_t kMaxTriggerChars = 100;
// The same bound a pack holds its shortcuts to, so a shortcut of one's own can be shared.
inline constexpr std::size_t kMaxExpansionChars = 20'000;
inline constexpr std::size_t kMaxCategoryChars = 60;
inline constexpr std::size_t kMaxSpokenNameChars = 100;

// The fields of one shortcut as a page or a file hands them over; the spoken name raw.
struct SnippetTexts {
  std::string_view trigger;
  std::string_view expansion;
  std::string_view category;
  std::string_view spoken_name;
};

// Nothing when the shortcut may be stored; else the sentence for its first refused text: over its
// length, or holding a control character (the expansion may hold line breaks and tabs, and the
// spoken name's white space is collapsed anyway).
std::optional<std::string> refuse_snippet_texts(const SnippetTexts& texts);

// For a list written whole or not at all: "Entry {n}: {sentence} Nothing was added." for the
// first refused element.
std::optional<std::string> refuse_snippet_list(const std::vector<BatchSnippetInput>& inputs);

}  // namespace ferrowhistle::expander
