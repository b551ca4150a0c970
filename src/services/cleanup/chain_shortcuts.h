#pragma once
// The shortcut inputs of a clean-up run with the bytes that frame a placeholder token removed, so
// that neither a stored shortcut nor the clipboard can forge one.
#include <cstddef>
#include <vector>

#include "services/cleanup/placeholder_tokens.h"
#include "services/cleanup/text_expansions.h"
#include "services/database/database.h"
#include "services/expander/placeholders.h"

namespace ferrowhistle::cleanup {

// The enabled text shortcuts; none when they cannot be read.
std::vector<TextExpansion> load_clean_text_expansions(database::Database& db);

// expand_placeholders over the sources, the result cleaned.
FillPlaceholders clean_fill(const expander::PlaceholderSources& sources);

// Cleans the entries from index `from` on (the ones a pass just appended).
void strip_new_entries(PlaceholderList& placeholders, std::size_t from);

}  // namespace ferrowhistle::cleanup
