/*
 * Matches an id against a category by length, prefix, separator and digits, and finds an edition
 * by trying that match on each listed edition until one fits.
 */
#include "services/database/stable_ids.h"

#include "util/edition.h"
#include "util/unicode_class.h"

namespace ferrowhistle::database {
namespace {

constexpr std::size_t kHexDigits = 16;

}  // namespace

bool is_stable_dictionary_id(std::string_view id, std::string_view category) {
  // Testing the exact length first keeps the index and the substr below in range.
  if (id.size() != category.size() + 1 + kHexDigits) return false;
  if (!id.starts_with(category) || id[category.size()] != '-') return false;
  for (char c : id.substr(category.size() + 1)) {
    if (!text::is_ascii_hex_digit(c)) return false;
  }
  return true;
}

std::optional<std::string_view> preloaded_edition_of(std::string_view id) {
  for (std::string_view edition : edition::kDictionaryEditions) {
    if (is_stable_dictionary_id(id, edition)) return edition;
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::database
