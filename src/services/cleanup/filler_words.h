#pragma once
// Hesitation sounds ("um", "uh" ...) and verbal fillers ("you know", "basically" ...) are taken
// out of a take, with the spacing, commas and sentence capitals they leave behind repaired.
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// Never fails. Invalid UTF-8 comes out as U+FFFD.
std::string remove_filler_words(std::string_view text);

// Removes every removable occurrence of one filler. A single-word filler (`phrase` off) goes
// wherever it stands as a whole word; a phrase filler only where punctuation sets it off.
std::string remove_filler_phrase(std::string_view text, std::string_view filler, bool phrase);

}  // namespace ferrowhistle::cleanup
