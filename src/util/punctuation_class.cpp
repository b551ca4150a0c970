/*
 * Asks ICU for a character's general category, and for closing marks also for a binary property,
 * so no table of characters is kept here.
 */
#include "util/punctuation_class.h"

#include <unicode/uchar.h>

namespace ferrowhistle::text {

bool is_opening_punctuation(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_START_PUNCTUATION || type == U_INITIAL_PUNCTUATION;
}

bool is_closing_punctuation(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  // The category of "." and "!" also holds "&" and "@", so the property is what tells them apart.
  return type == U_END_PUNCTUATION || type == U_FINAL_PUNCTUATION ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_TERMINAL_PUNCTUATION) != 0;
}

}  // namespace ferrowhistle::text
