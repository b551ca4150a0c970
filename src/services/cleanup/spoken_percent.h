#pragma once
// "50% percent": the recogniser writes the sign and then the spoken word too.
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// After each "%", one or more spaces and then "percent" or "per cent" (ASCII case ignored, not
// followed by a letter or digit) are dropped; what follows the word stays.
std::string drop_spoken_percent(std::string_view text);

}  // namespace ferrowhistle::cleanup
