#pragma once
// Whether a learned or dictionary correction looks like a misrecognition of its target rather
// than a different text: a long misheard text must stay close to what replaces it.
#include <string_view>

namespace ferrowhistle::dictionary {

// False for a misheard text under 4 bytes. Otherwise both texts are lowercased; when either is
// short (misheard under 4 bytes, corrected at most 3) the pair is plausible, else when the edit
// distance over characters, times 100, divided by the longer length in characters is at most 40.
bool is_plausible_misrecognition(std::string_view misheard, std::string_view corrected);

}  // namespace ferrowhistle::dictionary
