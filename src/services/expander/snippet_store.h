#pragma once
// The shortcut list and editor of the pages: list, add, change, delete, and add many. Each holds
// the database lock from start to end and answers the page's sentence on failure. None reloads
// the global expander.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/records.h"
#include "services/expander/snippet_inputs.h"

namespace ferrowhistle::expander {

// What the editor sends; stored as sent (no trimming) once the shortcut rules let it pass.
struct SnippetFields {
  std::string trigger;
  std::string expansion;
  std::string category;
  bool case_sensitive = true;
};

std::expected<std::vector<database::ExpanderSnippet>, std::string> get_expander_snippets(const DatabaseSlot& db_slot);

// A new enabled shortcut; the spoken name (none when absent) must not clash with another's, and
// the trigger must be new ("A shortcut with this trigger already exists.").
std::expected<database::ExpanderSnippet, std::string> add_expander_snippet(const DatabaseSlot& db_slot,
                                                                           SnippetFields fields,
                                                                           std::optional<std::string> spoken_name);

// Changes every field but id and created_at; an absent spoken name keeps the stored one unchecked.
// Another shortcut's trigger is refused as on add.
std::expected<void, std::string> update_expander_snippet(const DatabaseSlot& db_slot, const std::string& id,
                                                         SnippetFields fields, bool enabled,
                                                         std::optional<std::string> spoken_name);

// Whether a row had that id.
std::expected<bool, std::string> delete_expander_snippet(const DatabaseSlot& db_slot, std::string_view id);

// Adds the inputs in one transaction; an existing trigger is skipped, and a row that fails is
// logged and skipped. An input the shortcut rules refuse refuses the whole call before anything
// is stored. Answers the number of rows written. A spoken name is given only when no
// stored or earlier written shortcut holds it.
std::expected<std::int64_t, std::string> batch_add_expander_snippets(const DatabaseSlot& db_slot,
                                                                     const std::vector<BatchSnippetInput>& inputs);

}  // namespace ferrowhistle::expander
