/*
 * Resolves a free-form category word through a fixed synonym table, then checks the result against
 * the list the caller passes in, so an unknown word and an unavailable category both end as no
 * category.
 */
#include "services/vocab_import/import_categories.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::vocab_import {
namespace {

// Keys must be lower case, since the lookup lower-cases its input first and compares whole
// strings; a key with a capital would never match.
constexpr std::pair<std::string_view, std::string_view> kCategoryNames[] = {
    {"general", "general"},
    {"names", "names"},
    {"name", "names"},
    {"people", "names"},
    {"person", "names"},
    {"persons", "names"},
    {"technical", "technical"},
    {"tech", "technical"},
    {"technology", "technical"},
    {"healthcare", "healthcare"},
    {"health care", "healthcare"},
    {"health", "healthcare"},
    {"medical", "healthcare"},
    {"medicine", "healthcare"},
    {"clinical", "healthcare"},
    {"legal", "legal"},
    {"law", "legal"},
    {"finance", "finance"},
    {"financial", "finance"},
    {"insurance", "insurance"},
};

}  // namespace

std::optional<std::string> map_import_category(std::string_view value, const std::vector<std::string>& categories) {
  const std::string key = text::lowercase_full(text::trim_white_space(value));
  const auto named = std::find_if(std::begin(kCategoryNames), std::end(kCategoryNames),
                                  [&](const auto& entry) { return entry.first == key; });
  if (named == std::end(kCategoryNames)) return std::nullopt;
  // The comparison here is exact. " Medicine " becomes "medicine", then "healthcare", and is
  // returned only if the list holds "healthcare" spelled that way.
  if (std::find(categories.begin(), categories.end(), named->second) == categories.end()) return std::nullopt;
  return std::string(named->second);
}

}  // namespace ferrowhistle::vocab_import
