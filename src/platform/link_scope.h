#pragma once
// Links that the shell may hand to the desktop: mailto:, tel:, http:// and https:// followed by
// at least one letter, digit or underscore.
#include <string_view>

namespace ferrowhistle::platform {

bool is_openable_link(std::string_view url);

}  // namespace ferrowhistle::platform
