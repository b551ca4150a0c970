#pragma once
// Lower-casing: ASCII letters only, or full Unicode (ICU's root locale).
#include <string>
#include <string_view>

namespace ferrowhistle::text_case {

std::string ascii_lower(std::string_view text);
std::string unicode_lower(std::string_view text);

}  // namespace ferrowhistle::text_case
