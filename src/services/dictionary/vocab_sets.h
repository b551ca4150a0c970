#pragma once
// Vocabulary sets: named groups of the user's terms that are switched on and off as a whole. Only
// terms of no set or of an active set reach recognition and clean-up (database::kActiveSetFilter).
// Every change advances the dictionary version so that the term caches rebuild on next use.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::platform {
class Shell;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::dictionary {

inline constexpr std::size_t kMaxVocabSetNameChars = 60;
// What a change sends: dictionary/vocab_sets_event.h.

// The name with its white-space runs (Unicode White_Space) collapsed to one space and trimmed, or
// "Give the set a name.", "Set names can be up to 60 characters." (counted in characters) or
// "Set names cannot contain control characters.", tested in that order. Touches no storage.
std::expected<std::string, std::string> validate_vocab_set_name(std::string_view name);

// The stored name of the set equal to name ignoring ASCII letter case, if any.
database::Result<std::optional<std::string>> find_vocab_set_name(database::Database& db, std::string_view name);

// Creates an active set of the (already normalised) name and advances the dictionary version;
// when a set of that name exists ignoring ASCII case, answers its stored name and writes nothing.
database::Result<std::string> insert_vocab_set(database::Database& db, std::string_view name);

// Tells the pages and the shell's listeners (the tray) that the sets changed. Cannot fail for its
// caller.
void notify_vocab_sets_changed(platform::Shell& shell);

// The command forms: each takes the database lock only for its own statements, releases it before
// the recognition context is rebuilt and the pages are told, and answers the page's text.
std::expected<std::vector<database::VocabSet>, std::string> list_vocab_sets(const DatabaseSlot& db_slot);
std::expected<std::string, std::string> create_vocab_set(const DatabaseSlot& db_slot, platform::Shell& shell,
                                                         std::string_view name);
// The name must match exactly. A stored switch is a success even when the engine could not be
// given the new prompt terms (that is logged).
std::expected<void, std::string> switch_vocab_set(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                  platform::Shell& shell, std::string_view name, bool active);
// Deletes the set and its terms (no tombstones: set terms are the user's own); answers how many
// terms went. Like the switch, a failed rebuild after the deletion is logged, not answered.
std::expected<std::int64_t, std::string> delete_vocab_set(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                          platform::Shell& shell, std::string_view name);

}  // namespace ferrowhistle::dictionary
