#pragma once
// "period" said as the noun of a stretch of time ("the waiting period ended", "during a 30 day
// period the roof leaked") rather than as the command that ends a sentence ("for 10 days period
// rental was paid").
#include "services/cleanup/mark_word_place.h"

namespace ferrowhistle::cleanup {

// Whether the "period" at the place names a stretch of time with the word before it. The place
// has a word before it in its clause.
bool period_names_a_stretch(const MarkWordPlace& place);

// A word that is itself a stretch of time: "time", a unit ("day") or units ("weeks"). Lowercase.
bool names_time(std::string_view lower);

}  // namespace ferrowhistle::cleanup
