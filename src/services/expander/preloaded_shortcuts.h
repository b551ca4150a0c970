#pragma once
// Writing many shortcuts at once: the edition's built-in shortcuts, offered once per set, and the
// shortcuts of an exported list. Both hold the database lock for their whole run and write in one
// transaction; a spoken name already in use is dropped from the new row instead of failing.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/expander/snippet_inputs.h"

namespace ferrowhistle::expander {

// Every element is counted in exactly one of added, duplicates and invalid; spoken_names_dropped
// counts added elements that lost their spoken name.
struct SnippetImportSummary {
  std::uint64_t added = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t invalid = 0;
  std::uint64_t spoken_names_dropped = 0;

  friend bool operator==(const SnippetImportSummary&, const SnippetImportSummary&) = default;
};
void to_json(nlohmann::ordered_json& json, const SnippetImportSummary& summary);

// Adds the built-ins of set_name that were never offered for that set, recording each offered
// trigger (with a snapshot of the row it inserted) in preload_seeded, so that a built-in the user
// deleted or changed is never written again. A set recorded by nothing whose list already matches
// a stored shortcut by trigger and category was seeded before the record existed: its triggers are
// recorded without inserting. Answers the number of shortcuts inserted. An input the shortcut
// rules refuse refuses the whole call before anything is stored.
std::expected<std::int64_t, std::string> seed_preloaded_snippets(const DatabaseSlot& db_slot, std::string_view set_name,
                                                                 const std::vector<BatchSnippetInput>& inputs);

// Adds the elements of an exported list under their trimmed triggers; an empty trigger or
// expansion, or a text the shortcut rules refuse, is invalid; a trigger already stored (or earlier
// in the list) a duplicate.
std::expected<SnippetImportSummary, std::string> import_expander_snippets(
    const DatabaseSlot& db_slot, const std::vector<ImportSnippetInput>& inputs);

}  // namespace ferrowhistle::expander
