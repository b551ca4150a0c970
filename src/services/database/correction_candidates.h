#pragma once
// Recording what the user corrected a recognised text to. One row per misrecognised text (ASCII
// case ignored), counting how many times in a row it was corrected to the same text.
#include <string_view>

#include "services/database/database.h"

namespace ferrowhistle::database {

// Both texts are trimmed of white space; an empty side or two equal sides record nothing. A new
// original starts at count 1; the same original again adds 1 when its corrected text is exactly
// the stored one, else takes the new text and starts over at 1. The first spelling of the original
// and the creation time stay. Reaching count 3 is logged by the texts' lengths only.
Status record_correction_candidate(Database& db, std::string_view original, std::string_view corrected);

}  // namespace ferrowhistle::database
