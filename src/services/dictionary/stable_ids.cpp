/*
 * Both schemes join a category prefix to a 64-bit hash of the term and category. Rows and
 * tombstones are stored under these ids, so changing a byte, its order or the padding would cut
 * them off from their terms.
 */
#include "services/dictionary/stable_ids.h"

#include <fmt/format.h>

#include <cstdint>

#include "util/siphash.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
// This byte never occurs in UTF-8 text, so "ab" with "c" and "a" with "bc" hash different input.
constexpr std::string_view kSeparator = "\xff";

std::string with_category(std::string_view category, std::uint64_t hash) {
  return fmt::format("{}-{:016x}", category, hash);
}

}  // namespace

std::uint64_t fnv1a_64(std::string_view bytes, std::uint64_t hash) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

std::string stable_dictionary_id(std::string_view term, std::string_view category) {
  return with_category(category, fnv1a_64(category, fnv1a_64(kSeparator, fnv1a_64(term))));
}

std::string legacy_dictionary_id(std::string_view term, std::string_view category) {
  siphash::Hasher hasher({}, 1, 3);
  hasher.update(term);
  hasher.update(kSeparator);
  hasher.update(category);
  hasher.update(kSeparator);
  return with_category(category, hasher.finish());
}

}  // namespace ferrowhistle::dictionary
