#pragma once
// Keeping an edition's preloaded dictionary in the database: the start-up command that seeds it,
// and the check that the recording, file transcription and engine-start commands run so that an
// edition never works with an empty dictionary.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"
#include "util/edition.h"

namespace ferrowhistle::dictionary {

// The edition category a build or a caller works in: the given edition when it is "healthcare",
// "legal", "finance" or "insurance", else the one the application id names, else none.
std::optional<std::string> edition_category(std::optional<std::string_view> edition, std::string_view application_id);

// Answers the category it examined (none for the general edition) or a text for the page. A
// category with rows or tombstones counts as present (a user who deleted every preloaded term
// keeps it that way); an empty one is seeded again from the embedded dictionary. Rebuilds nothing
// and sends no event.
std::expected<std::optional<std::string>, std::string> ensure_edition_dictionary(
    const DatabaseSlot& db, std::optional<std::string_view> edition, std::string_view label,
    std::string_view application_id = edition::application_id());

// Seeds the category's embedded terms and answers its row count afterwards; then hands the new
// prompt terms to the engine (a failure there is logged: the seeding is stored). Takes the
// database lock separately for the count, the seeding and the recount.
std::expected<std::int64_t, std::string> ensure_preloaded_dictionary(const DatabaseSlot& db_slot,
                                                                     const EngineSlot& engine_slot,
                                                                     std::string_view category);

}  // namespace ferrowhistle::dictionary
