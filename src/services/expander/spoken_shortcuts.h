#pragma once
// Spoken shortcuts in dictation: "insert" and a shortcut's spoken name become a marker early in the
// clean-up, and the marker becomes the shortcut's expansion (its fields filled from the words
// dictated after the name) as the very last step, so the clean-up passes never touch the expansion.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/expander/placeholders.h"
#include "services/expander/shortcut_markers.h"

namespace ferrowhistle::expander {

struct SpokenShortcut {
  std::string spoken_name;  // as stored
  std::string expansion;

  friend bool operator==(const SpokenShortcut&, const SpokenShortcut&) = default;
};

struct SpokenShortcutResult {
  std::string text;
  PlaceholderList placeholders;
};

// The enabled shortcuts with a spoken name, in trigger order. No connection or a failed read
// (logged) gives none.
std::vector<SpokenShortcut> load_spoken_shortcuts(const DatabaseSlot& db);

// Each "insert" followed by a spoken name becomes a marker whose entry, appended to the list, is
// the expansion with its fields filled. The longest name wins, then the first in the list.
SpokenShortcutResult insert_spoken_shortcuts(std::string_view text, const std::vector<SpokenShortcut>& shortcuts,
                                             PlaceholderList placeholders, const PlaceholderSources& sources = {});

// The clean-up step: nothing when shortcut expansion is off or the text has no "insert".
SpokenShortcutResult apply_spoken_shortcuts(std::string_view text, const DatabaseSlot& db, bool snippet_expansion,
                                            PlaceholderList placeholders, const PlaceholderSources& sources = {});

// The last step: every marker becomes its entry; punctuation the entry already ends with is not
// doubled and a sentence the entry ends is followed by a capital. Markers without an entry are
// dropped (logged).
std::string fill_shortcut_placeholders(const PlaceholderList& placeholders, std::string_view text);

// The normalised spoken names of every shortcut that has one.
database::Result<std::vector<std::string>> spoken_shortcut_names(database::Database& db);

}  // namespace ferrowhistle::expander
