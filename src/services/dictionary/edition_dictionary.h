#pragma once
// The check that an edition never works with an empty dictionary: the recording, file
// transcription and engine-start commands run it before they begin.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "services/database/database.h"
#include "util/edition.h"

namespace ferrowhistle::dictionary {

// The edition category a build or a caller works in: the given edition when it is "healthcare",
// "legal", "finance" or "insurance", else the one the bundle identifier names, else none.
std::optional<std::string> edition_category(std::optional<std::string_view> edition, std::string_view bundle_identifier);

// Rows of the category (user-added rows of that category included), and its tombstones.
database::Result<std::int64_t> count_dictionary_terms(database::Database& db, std::string_view category);
database::Result<std::int64_t> count_dictionary_tombstones(database::Database& db, std::string_view category);

// Answers the category it examined (none for the general edition) or a text for the page. A
// category with rows or tombstones counts as present; an empty one is recovered from the
// embedded edition dictionary (see recover_missing_edition_dictionary).
std::expected<std::optional<std::string>, std::string> ensure_edition_dictionary(
    const DatabaseSlot& db, std::optional<std::string_view> edition,
    std::string_view label, std::string_view bundle_identifier = edition::bundle_identifier());

// Whether this build carries the embedded dictionaries the preloaded rows come from.
inline constexpr bool kEmbeddedEditionDictionariesAvailable = false;

// The recovery of an empty category. This build carries no embedded edition dictionary yet, so it
// only logs that nothing could be restored and answers the category, letting the caller go on
// without preloaded terms rather than refusing to work at all.
std::expected<std::optional<std::string>, std::string> recover_missing_edition_dictionary(
    const DatabaseSlot& db, const std::string& category, std::string_view label);

}  // namespace ferrowhistle::dictionary
