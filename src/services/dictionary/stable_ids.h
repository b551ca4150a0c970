#pragma once
// Ids of preloaded terms, computed from the term and its category, so that the same term has the
// same id on every machine and in every version: tombstones, user edits, backups, packs and the
// retired alternatives refer to preloaded terms by it.
#include <cstdint>
#include <string>
#include <string_view>

#include "services/database/stable_ids.h"

namespace ferrowhistle::dictionary {

using database::is_stable_dictionary_id;
using database::preloaded_edition_of;

// 64-bit FNV-1a of the bytes, continuing from hash (the offset basis for a new hash).
std::uint64_t fnv1a_64(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL);

// The category, "-", and the 64-bit FNV-1a hash of the term's bytes, one 0xFF byte and the
// category's bytes, as 16 lower-case hexadecimal digits.
std::string stable_dictionary_id(std::string_view term, std::string_view category);

// The id earlier versions gave preloaded terms: the category, "-", and SipHash-1-3 (zero key) of
// the term's bytes, 0xFF, the category's bytes and 0xFF, as 16 lower-case hexadecimal digits.
// Only the id migration reads it.
std::string legacy_dictionary_id(std::string_view term, std::string_view category);

}  // namespace ferrowhistle::dictionary
