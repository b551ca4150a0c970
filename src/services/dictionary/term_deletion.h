#pragma once
// Deleting dictionary terms. Deleting a preloaded or learned row leaves a tombstone, so that
// seeding and correction learning do not bring it back; the tombstones and the deletion are
// stored together or not at all.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"

namespace ferrowhistle::dictionary {

// True when a row was deleted, false when no row had the id. Deleting a term whose text is a
// learned target also tombstones that target's learned id (its own row, if any, stays).
// Failures: "Failed to delete term: {}".
std::expected<bool, std::string> delete_dictionary_term(const DatabaseSlot& db_slot, std::string_view id);

// Deletes every row whose category is exactly this text and answers how many; the tombstones of
// one call all carry the same time. Failures: "Failed to delete terms by category: {}".
std::expected<std::int64_t, std::string> delete_dictionary_by_category(const DatabaseSlot& db_slot,
                                                                       std::string_view category);

}  // namespace ferrowhistle::dictionary
