#pragma once
// Loading many terms in the shape of the preloaded edition dictionaries. Each term gets the stable
// id of its text and category, so loading a list again updates the rows it made before (and the
// seeded rows of the same terms); rows the user edited are left alone.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "services/app_state/app_state.h"
#include "services/dictionary/edition_terms.h"

namespace ferrowhistle::dictionary {

// Upserts every term in one transaction and answers how many upserts ran (rows left alone because
// the user edited them count too). A term the term rules refuse (blank, too long, control
// characters, too many alternatives) refuses the whole call before anything is stored;
// any failed write rolls the whole call back ("Failed to batch add terms: {}"). Tombstones are not
// consulted: a deleted preloaded term comes back.
std::expected<std::int64_t, std::string> batch_add_dictionary_terms(const DatabaseSlot& db_slot,
                                                                    std::span<const BatchTermInput> inputs);

}  // namespace ferrowhistle::dictionary
