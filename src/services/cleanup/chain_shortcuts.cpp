/*
 * Removes placeholder framing bytes from stored shortcuts, from filled-in expansions and from
 * newly added placeholder entries.
 */
#include "services/cleanup/chain_shortcuts.h"

#include "services/cleanup/postprocess.h"
#include "services/database/list_queries.h"

namespace ferrowhistle::cleanup {

std::vector<TextExpansion> load_clean_text_expansions(database::Database& db) {
  auto rows = database::query_enabled_snippets(db);
  if (!rows) return {};
  std::vector<TextExpansion> shortcuts = text_expansions_of(*rows);
  for (TextExpansion& shortcut : shortcuts) shortcut.expansion = strip_placeholder_bytes(shortcut.expansion);
  return shortcuts;
}

// The returned function keeps a reference to the sources, so they must outlive it. Cleaning comes
// after the expansion because the inserted values are only present then.
FillPlaceholders clean_fill(const expander::PlaceholderSources& sources) {
  return [&sources](std::string_view expansion) {
    return strip_placeholder_bytes(expander::expand_placeholders(expansion, sources));
  };
}

// Earlier entries stay untouched, and a start at or past the end does nothing.
void strip_new_entries(PlaceholderList& placeholders, std::size_t from) {
  for (std::size_t i = from; i < placeholders.size(); ++i) placeholders[i] = strip_placeholder_bytes(placeholders[i]);
}

}  // namespace ferrowhistle::cleanup
