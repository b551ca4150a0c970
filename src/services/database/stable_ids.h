#pragma once
// Ids of preloaded edition terms: the category, "-", then 16 hexadecimal digits.
#include <optional>
#include <string_view>

namespace ferrowhistle::database {

// Upper-case digits are accepted although generated ids are lower case.
bool is_stable_dictionary_id(std::string_view id, std::string_view category);

// The edition ("legal", "healthcare", "finance", "insurance", tested in that order) whose stable
// id this is; none for every other id.
std::optional<std::string_view> preloaded_edition_of(std::string_view id);

}  // namespace ferrowhistle::database
