#pragma once
// Ids of preloaded edition terms: the category, "-", then 16 hexadecimal digits.
#include <string_view>

namespace ferrowhistle::database {

bool is_stable_dictionary_id(std::string_view id, std::string_view category);

}  // namespace ferrowhistle::database
